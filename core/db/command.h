// A command bound to a connection: the script runner's way of running a
// multi-statement batch.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/connection.h"

namespace orvo::db {

enum CommandTypeEnum : int { adCmdText = 1, adCmdUnknown = 8 };

class Command {
public:
    // CONNECTION must outlive the command's use.
    void setActiveConnection(Connection& connection) { connection_ = &connection; }
    void setCommandType(int type) { commandType_ = type; }
    int CommandType() const { return commandType_; }
    void setCommandText(std::string text) { commandText_ = std::move(text); }
    const std::string& CommandText() const { return commandText_; }

    // Runs the text as one batch on the active connection, as
    // Connection::Execute does: every result set and server message is
    // drained, and a statement that failed anywhere in the batch is reported
    // afterwards as DbError with the server's text. DbError 3704 without an
    // open active connection. RECORDSAFFECTED as Connection::Execute.
    Recordset Execute(std::int64_t* recordsAffected = nullptr);

private:
    Connection* connection_ = nullptr;
    int commandType_ = adCmdUnknown;
    std::string commandText_;
};

}  // namespace orvo::db
