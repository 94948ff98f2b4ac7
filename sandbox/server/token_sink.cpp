#include "sandbox/server/token_sink.h"

#include <vector>

#include "sandbox/server/identity.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/tds/error.h"
#include "sandbox/tds/result_set.h"

namespace orvo::sandbox::server {

tds::MessageToken messageToken(const sql::ServerMessage& message) {
    tds::MessageToken token;
    token.number = message.number;
    token.state = message.state;
    token.severity = message.severity;
    token.text = message.text.substr(0, sql::utf8Prefix(message.text, kMessageTextLimit));
    token.serverName = kServerName;
    token.procName = message.procedure;
    token.line = message.line;
    return token;
}

std::vector<tds::ColumnInfo> TokenSink::clientColumns(const std::vector<sql::Column>& columns) const {
    std::vector<tds::ColumnInfo> client;
    client.reserve(columns.size());
    for (const auto& c : columns)
        client.push_back(tds::ColumnInfo::of(c.name, tds::clientType(c.type, version_), c.nullable, c.identity, c.table,
                                             collation_));
    return client;
}

namespace {

// Whether the client sees another type than the statement gave somewhere.
bool retyped(const std::vector<tds::ColumnInfo>& client, const std::vector<sql::Column>& source) {
    for (std::size_t i = 0; i < client.size(); ++i)
        if (client[i].type != source[i].type) return true;
    return false;
}

}  // namespace

// ROW of a result set of COLUMNS (as the client sees them; SOURCE: as the
// statement typed them, RETYPED when they differ), into OUT.
void TokenSink::encodeRow(tds::ByteWriter& out, const std::vector<tds::ColumnInfo>& columns,
                          const std::vector<sql::Column>& source, bool retyped, const std::vector<Value>& row) {
    if (!retyped) return tds::encodeRow(out, columns, row);
    values_.clear();
    for (std::size_t i = 0; i < row.size(); ++i) values_.push_back(tds::clientValue(row[i], source[i].type, version_));
    tds::encodeRow(out, columns, values_);
}

void TokenSink::cannotSend(const tds::TdsError& e) {
    sql::ServerMessage failure;
    failure.number = 50000;
    failure.text = std::string("orvo-sandbox cannot send this result: ") + e.what();
    message(failure);
}

// A value the wire cannot carry turns into an ERROR instead of half a
// result set: every row is encoded once to find one before any is sent.
// Then the rows go out as they are encoded, whole packets at a time, so
// that what is held for the client stays within a packet or two.
void TokenSink::resultSet(const sql::ResultSet& result) {
    releaseHeldDone();
    const std::vector<tds::ColumnInfo> columns = clientColumns(result.columns);
    const bool changed = retyped(columns, result.columns);
    try {
        encoded_.clear();
        tds::encodeColMetadata(encoded_, columns, version_);
        for (const auto& row : result.rows) {
            encoded_.clear();
            encodeRow(encoded_, columns, result.columns, changed, row);
        }
    } catch (const tds::TdsError& e) {
        return cannotSend(e);
    }
    tds::encodeColMetadata(stream_.tokens(), columns, version_);
    for (const auto& row : result.rows) {
        if (stream_.broken()) return;
        encodeRow(stream_.tokens(), columns, result.columns, changed, row);
        stream_.sendFull();
    }
}

// A result set read row by row goes out as it comes: whole packets are sent
// while the statement reads on, so the client reads the first rows while
// the last are read here. A value the wire cannot carry ends it with an
// ERROR after the rows sent.
void TokenSink::beginRows(const std::vector<sql::Column>& columns) {
    releaseHeldDone();
    streamSource_ = columns;
    streamColumns_ = clientColumns(columns);
    streamRetyped_ = retyped(streamColumns_, streamSource_);
    streamFailed_ = false;
    encoded_.clear();
    try {
        tds::encodeColMetadata(encoded_, streamColumns_, version_);
    } catch (const tds::TdsError& e) {
        streamFailed_ = true;
        return cannotSend(e);
    }
    stream_.tokens().bytes(encoded_.data());
}

void TokenSink::row(std::vector<Value> values) {
    if (streamFailed_) return;
    encoded_.clear();
    try {
        encodeRow(encoded_, streamColumns_, streamSource_, streamRetyped_, values);
    } catch (const tds::TdsError& e) {
        streamFailed_ = true;
        return cannotSend(e);
    }
    stream_.tokens().bytes(encoded_.data());
    stream_.sendFull();
}

void TokenSink::endRows() { stream_.sendFull(); }

// A message whose token cannot be framed (a procedure name too long for
// its byte count) is replaced by an error that says so.
void TokenSink::message(const sql::ServerMessage& message) {
    releaseHeldDone();
    try {
        tds::encodeMessage(stream_.tokens(), messageToken(message), version_);
    } catch (const tds::TdsError& e) {
        return cannotSend(e);
    }
    if (message.isError()) errorSinceDone_ = true;
    stream_.sendFull();
}

void TokenSink::databaseChanged(const std::string& from, const std::string& to, const Collation& collation) {
    releaseHeldDone();
    tds::encodeEnvChange(stream_.tokens(), tds::EnvChangeType::Database, to, from);
    tds::encodeCollationChange(stream_.tokens(), collation, &collation_);
    collation_ = collation;
}

void TokenSink::statementDone(const sql::StatementDone& done) {
    releaseHeldDone();
    if (done.returnStatus) tds::encodeReturnStatus(stream_.tokens(), *done.returnStatus);
    tds::Done token;
    token.kind = done.returnStatus  ? tds::TokenType::DoneProc
                 : done.inProcedure ? tds::TokenType::DoneInProc
                                    : tds::TokenType::Done;
    if (done.rowCount) {
        token.status |= tds::done_status::kCount;
        token.rowCount = static_cast<std::uint64_t>(*done.rowCount);
    }
    if (done.error || errorSinceDone_) token.status |= tds::done_status::kError;
    errorSinceDone_ = false;
    held_ = token;
}

void TokenSink::releaseHeldDone() {
    if (!held_) return;
    held_->status |= tds::done_status::kMore;
    tds::encodeDone(stream_.tokens(), *held_, version_);
    held_.reset();
}

void TokenSink::finish() {
    // A batch may end with a procedure call's DONEPROC, as SQL Server's do;
    // only a DONEINPROC needs a DONE after it.
    if (held_ && held_->kind == tds::TokenType::DoneInProc) releaseHeldDone();
    tds::Done last = held_.value_or(tds::Done{});
    if (!held_ && errorSinceDone_) last.status |= tds::done_status::kError;
    held_.reset();
    tds::encodeDone(stream_.tokens(), last, version_);
    stream_.finish();
}

}  // namespace orvo::sandbox::server
