// Turns what a batch reports into the tokens of its response.
#pragma once

#include <optional>

#include "sandbox/server/response.h"
#include "sandbox/sql/engine.h"
#include "sandbox/tds/error.h"
#include "sandbox/tds/result_set.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/tds/wire.h"

namespace orvo::sandbox::server {

// SQL Server sends at most this many characters of a message's text.
inline constexpr std::size_t kMessageTextLimit = 2047;

// The INFO or ERROR token content of MESSAGE, named after this server, its
// text cut to kMessageTextLimit characters as SQL Server cuts it.
tds::MessageToken messageToken(const sql::ServerMessage& message);

// Writes a batch's response to a ResponseStream. Every DONE but the last one
// carries DONE_MORE, which is only known once the next event arrives, so the
// latest DONE is held back until then or until finish(). Used on the
// connection's serving thread.
class TokenSink : public sql::BatchSink {
public:
    TokenSink(ResponseStream& stream, tds::TdsVersion version, const Collation& collation)
        : stream_(stream), version_(version), collation_(collation) {}

    void resultSet(const sql::ResultSet& result) override;
    void beginRows(const std::vector<sql::Column>& columns) override;
    void row(std::vector<Value> values) override;
    void endRows() override;
    void message(const sql::ServerMessage& message) override;
    void databaseChanged(const std::string& from, const std::string& to, const Collation& collation) override;
    void statementDone(const sql::StatementDone& done) override;

    // Ends the response: the held DONE as the final one, or a DONE of its
    // own when the batch ran no statement; then the end of the message.
    void finish();

private:
    void releaseHeldDone();
    std::vector<tds::ColumnInfo> clientColumns(const std::vector<sql::Column>& columns) const;
    void encodeRow(tds::ByteWriter& out, const std::vector<tds::ColumnInfo>& columns,
                   const std::vector<sql::Column>& source, bool retyped, const std::vector<Value>& row);
    void cannotSend(const tds::TdsError& e);

    ResponseStream& stream_;
    tds::TdsVersion version_;
    Collation collation_;  // of the session's current database
    std::optional<tds::Done> held_;
    bool errorSinceDone_ = false;  // an ERROR since the last DONE
    // The result set going out row by row, and the buffers its rows are
    // encoded in.
    std::vector<sql::Column> streamSource_;
    std::vector<tds::ColumnInfo> streamColumns_;
    bool streamRetyped_ = false;
    bool streamFailed_ = false;
    tds::ByteWriter encoded_;
    std::vector<Value> values_;
};

}  // namespace orvo::sandbox::server
