#include "sandbox/server/token_sink.h"

#include <vector>

#include "sandbox/server/identity.h"
#include "sandbox/tds/error.h"
#include "sandbox/tds/result_set.h"

namespace orvo::sandbox::server {

tds::MessageToken messageToken(const sql::ServerMessage& message) {
    tds::MessageToken token;
    token.number = message.number;
    token.state = message.state;
    token.severity = message.severity;
    token.text = message.text;
    token.serverName = kServerName;
    token.procName = message.procedure;
    token.line = message.line;
    return token;
}

// The rows are encoded apart and appended whole, so that a value the wire
// cannot carry turns into an ERROR instead of half a result set.
void TokenSink::resultSet(const sql::ResultSet& result) {
    releaseHeldDone();
    std::vector<tds::ColumnInfo> columns;
    columns.reserve(result.columns.size());
    for (const auto& c : result.columns)
        columns.push_back(tds::ColumnInfo::of(c.name, tds::clientType(c.type, version_), c.nullable, c.identity,
                                              c.table, collation_));
    tds::ByteWriter encoded;
    try {
        tds::encodeColMetadata(encoded, columns, version_);
        bool retyped = false;
        for (std::size_t i = 0; i < columns.size(); ++i) retyped = retyped || columns[i].type != result.columns[i].type;
        std::vector<Value> values;
        for (const auto& row : result.rows) {
            if (!retyped) {
                tds::encodeRow(encoded, columns, row);
                continue;
            }
            values.clear();
            for (std::size_t i = 0; i < row.size(); ++i)
                values.push_back(tds::clientValue(row[i], result.columns[i].type, version_));
            tds::encodeRow(encoded, columns, values);
        }
    } catch (const tds::TdsError& e) {
        sql::ServerMessage failure;
        failure.number = 50000;
        failure.text = std::string("orvo-sandbox cannot send this result: ") + e.what();
        message(failure);
        return;
    }
    stream_.tokens().bytes(encoded.data());
    stream_.sendFull();
}

void TokenSink::message(const sql::ServerMessage& message) {
    releaseHeldDone();
    tds::encodeMessage(stream_.tokens(), messageToken(message), version_);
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
