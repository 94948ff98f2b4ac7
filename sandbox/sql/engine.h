// The sandbox's SQL engine: databases in a data folder and sessions that run
// T-SQL batches against them. Knows nothing of TDS; the server turns what a
// batch reports through BatchSink into tokens.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/types/collation.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox::sql {

struct Column {
    std::string name;  // empty for an unnamed expression
    SqlType type;
    bool nullable = true;
    bool identity = false;
    std::string table;  // base table of the column when there is one
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// An ERROR (severity > 10) or INFO token's content, with SQL Server's
// number, state, severity and text. line: line of the batch, from 1.
struct ServerMessage {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 16;
    std::string text;
    std::string procedure;
    std::int32_t line = 1;

    bool isError() const { return severity > 10; }
};

// The end of one statement: DONE (or DONEINPROC inside EXEC of text or a
// procedure). rowCount is set for statements that count rows (SELECT,
// INSERT, UPDATE, DELETE) unless SET NOCOUNT ON. returnStatus is set at
// the end of a procedure call: its RETURNSTATUS, then DONEPROC.
struct StatementDone {
    std::optional<std::int64_t> rowCount;
    bool error = false;
    bool inProcedure = false;
    std::optional<std::int32_t> returnStatus;
};

// Receives what a batch reports, in order. Called on the session's thread.
class BatchSink {
public:
    virtual ~BatchSink() = default;
    virtual void resultSet(const ResultSet& result) = 0;
    // A result set handed over row by row as it is read: its columns, each
    // row, then its end. When the statement fails on the way, an error
    // message follows the rows sent so far instead of the end, as SQL
    // Server's do. By default the rows are gathered and given to resultSet()
    // whole at the end.
    virtual void beginRows(const std::vector<Column>& columns) { gathered_ = {columns, {}}; }
    virtual void row(std::vector<Value> values) { gathered_.rows.push_back(std::move(values)); }
    virtual void endRows() {
        resultSet(gathered_);
        gathered_ = {};
    }
    virtual void message(const ServerMessage& message) = 0;
    virtual void databaseChanged(const std::string& from, const std::string& to, const Collation& collation) = 0;
    virtual void statementDone(const StatementDone& done) = 0;

private:
    ResultSet gathered_;
};

class Engine;

// One client's session: current database, session settings, open
// transaction. Used by one thread at a time; cancel() may be called from any
// thread.
class Session {
public:
    ~Session();  // rolls back an open transaction
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs BATCH (T-SQL text in UTF-8) and reports through SINK. SQL errors
    // are reported as messages, never thrown; a batch that does not parse
    // runs nothing. Throws only on failures of the sandbox itself.
    void execute(std::string_view batch, BatchSink& sink);

    // Stops the running batch at the next statement or row boundary, as an
    // ATTENTION does; the open transaction is rolled back.
    void cancel();

    const std::string& database() const;
    const Collation& collation() const;

    struct State;

private:
    friend class Engine;
    explicit Session(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Outcome of opening a session.
struct OpenResult {
    std::unique_ptr<Session> session;    // set on success
    std::optional<ServerMessage> error;  // set on failure (4060, ...)
};

// The databases of one data folder. Creates the folder and master when
// missing. Thread-safe.
class Engine {
public:
    explicit Engine(std::filesystem::path dataFolder);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A session for LOGIN in DATABASE (empty: master). Unknown database:
    // error 4060 "Cannot open database \"X\" requested by the login. The
    // login failed."
    OpenResult openSession(const std::string& login, const std::string& database);

    // Flushes and closes every database file (SIGTERM).
    void shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvo::sandbox::sql
