#include "sandbox/server/connection.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <thread>

#include "sandbox/server/identity.h"
#include "sandbox/server/log.h"
#include "sandbox/server/login.h"
#include "sandbox/server/response.h"
#include "sandbox/server/rpc.h"
#include "sandbox/server/token_sink.h"
#include "sandbox/tds/error.h"
#include "sandbox/tds/prelogin.h"
#include "sandbox/tds/sql_batch.h"

namespace orvo::sandbox::server {
namespace {

// Gives the heap's free pages back to the system. Under AddressSanitizer
// the heap is the sanitizer's, and glibc's trim would walk arenas it never
// set up (it crashes in mtrim): there is nothing to give back then.
void returnFreeMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
}

// A response at least this long had a large result behind it: the memory
// that held it goes back to the system once the batch is done, as does a
// session's when it ends (glibc's malloc keeps freed memory otherwise).
constexpr std::size_t kTrimAfterResponse = 8 * 1024 * 1024;

// Bounds on one client message: before login only PRELOGIN and LOGIN7 come,
// which are small; after it a batch may be long (an INSERT block).
constexpr std::size_t kLoginMessageLimit = 64 * 1024;
constexpr std::size_t kBatchMessageLimit = 64 * 1024 * 1024;

const char* typeName(tds::PacketType type) {
    switch (type) {
    case tds::PacketType::SqlBatch: return "SQL batch";
    case tds::PacketType::PreTds7Login: return "pre-TDS 7 login";
    case tds::PacketType::Rpc: return "RPC";
    case tds::PacketType::Attention: return "attention";
    case tds::PacketType::BulkLoad: return "bulk load";
    case tds::PacketType::TransactionManager: return "transaction manager request";
    case tds::PacketType::Login7: return "LOGIN7";
    case tds::PacketType::Prelogin: return "PRELOGIN";
    default: return "unexpected";
    }
}

// Passes a batch's events on to its TokenSink and, after each statement,
// lets the connection check whether the batch must stop (see
// Connection::handleSqlBatch).
class BatchEvents : public sql::BatchSink {
public:
    BatchEvents(TokenSink& sink, std::function<void(unsigned)> afterStatement)
        : sink_(sink), afterStatement_(std::move(afterStatement)) {}

    void resultSet(const sql::ResultSet& result) override { sink_.resultSet(result); }
    void beginRows(const std::vector<sql::Column>& columns) override { sink_.beginRows(columns); }
    void row(std::vector<Value> values) override { sink_.row(std::move(values)); }
    void endRows() override { sink_.endRows(); }
    void message(const sql::ServerMessage& message) override { sink_.message(message); }
    void databaseChanged(const std::string& from, const std::string& to, const Collation& collation) override {
        sink_.databaseChanged(from, to, collation);
    }
    void statementDone(const sql::StatementDone& done) override {
        sink_.statementDone(done);
        afterStatement_(++statements_);
    }

private:
    TokenSink& sink_;
    std::function<void(unsigned)> afterStatement_;
    unsigned statements_ = 0;
};

}  // namespace

Connection::Connection(Fd socket, sql::Engine& engine, const Options& options, bool full)
    : socket_(std::move(socket)),
      engine_(engine),
      options_(options),
      full_(full),
      reader_(tds::kMaxPacketSize, kLoginMessageLimit) {}

Connection::~Connection() = default;

void Connection::serve() {
    std::thread reader;
    try {
        if (login()) {
            reader_.limitMessage(kBatchMessageLimit);
            reader = std::thread([this] { readLoop(); });
            run();
        }
    } catch (const tds::TdsError& e) {
        log("closing a connection after a malformed message: %s", e.what());
    } catch (const std::exception& e) {
        log("closing a connection after a failure: %s", e.what());
    }
    end();
    shutdownSocket();
    if (reader.joinable()) reader.join();
    {
        std::lock_guard lock(sessionMutex_);
        session_.reset();
    }
    returnFreeMemory();
    std::lock_guard lock(socketMutex_);
    socket_.reset();
}

void Connection::interrupt() {
    shutdownSocket();
    end();
}

void Connection::shutdownSocket() {
    std::lock_guard lock(socketMutex_);
    if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
}

// The connection ends: the running batch is cancelled, no other one runs,
// and what the client sent besides is dropped. Any thread.
void Connection::end() {
    stopBatch(ending_);
    inbox_.close();
}

// Sets FLAG (attention_ or ending_), cancels the running batch and wakes a
// held one.
void Connection::stopBatch(bool& flag) {
    {
        std::lock_guard lock(sessionMutex_);
        flag = true;
        if (running_) session_->cancel();
    }
    woken_.notify_all();
}

// The next message before login, read on the serving thread itself (a
// client that has not logged in costs one thread). Nothing when the client
// leaves, or DEADLINE passes first. Throws tds::TdsError for malformed input
// and a message above kLoginMessageLimit.
std::optional<Message> Connection::readDuringLogin(Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        if (auto message = reader_.next()) return message;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            log("closing a connection that did not log in within %d s", options_.loginTimeoutSeconds);
            return std::nullopt;
        }
        pollfd ready{socket_.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (polled < 0 && errno != EINTR) return std::nullopt;
        if (polled <= 0) continue;
        const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

// PRELOGIN, then LOGIN7, both within the login timeout. False when the
// client is refused, leaves or runs out of time; what it is told has been
// sent by then.
bool Connection::login() {
    const auto deadline = Clock::now() + std::chrono::seconds(options_.loginTimeoutSeconds);
    auto prelogin = readDuringLogin(deadline);
    if (!prelogin) return false;
    if (prelogin->type != tds::PacketType::Prelogin) {
        log("closing a connection that began with a %s message", typeName(prelogin->type));
        return false;
    }
    const tds::PreloginRequest request = tds::decodePrelogin(prelogin->payload);
    tds::PreloginResponse answer;
    answer.version = kProductVersion;
    send(tds::encodePrelogin(answer));
    if (request.demandsEncryption()) {
        log("refused a client that requires encryption");
        return false;
    }

    auto login7 = readDuringLogin(deadline);
    if (!login7) return false;
    if (login7->type != tds::PacketType::Login7) {
        log("closing a connection that sent a %s message instead of LOGIN7", typeName(login7->type));
        return false;
    }
    const tds::Login7 login = tds::decodeLogin7(login7->payload);
    if (full_) {
        refuseFull(tds::negotiateVersion(login.tdsVersion));
        return false;
    }
    LoginOutcome outcome = answerLogin(login, engine_, options_.logins);
    version_ = outcome.version;
    send(outcome.response);
    if (!outcome.session) {
        log("refused login '%s' to '%s'", login.userName.c_str(), login.database.c_str());
        return false;
    }
    packetSize_ = outcome.packetSize;
    std::lock_guard lock(sessionMutex_);
    session_ = std::move(outcome.session);
    return true;
}

// SQL Server's answer to a login beyond its user connections.
void Connection::refuseFull(tds::TdsVersion version) {
    version_ = version;
    log("refused a client: %zu clients are served already", options_.maxConnections);
    sql::ServerMessage error;
    error.number = 17809;
    error.severity = 20;
    error.text = "Could not connect because the maximum number of '" + std::to_string(options_.maxConnections) +
                 "' user connections has already been reached. The system administrator can use "
                 "sp_configure to increase the maximum value. The connection has been closed.";
    sendError(error, tds::TokenType::Done);
}

// The reader thread after login: cuts the byte stream into messages for
// run(), one at a time (see Inbox::empty). An ATTENTION also cancels the
// running batch at once. When the client leaves, stalls inside a message or
// sends something malformed, the connection ends (end()).
void Connection::readLoop() {
    char buffer[16384];
    for (;;) {
        if (!waitForRoom()) break;
        try {
            if (auto message = reader_.next()) {
                if (message->type == tds::PacketType::Attention) stopBatch(attention_);
                inbox_.push(std::move(*message));
                continue;
            }
        } catch (const tds::TdsError& e) {
            log("closing a connection after a malformed packet: %s", e.what());
            break;
        }
        const int timeout = reader_.hasPartial() ? options_.loginTimeoutSeconds * 1000 : -1;
        pollfd ready{socket_.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, timeout);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0)
            log("closing a connection that stopped inside a message for %d s", options_.loginTimeoutSeconds);
        if (polled <= 0) break;
        const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (reader_.hasPartial()) log("a client left in the middle of a message");
            break;
        }
        reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    end();
    shutdownSocket();
}

// Waits while a message waits in the inbox, watching the socket meanwhile:
// false when the client has gone (or the socket was shut down), so that its
// running batch is cancelled even though its bytes are not being read.
bool Connection::waitForRoom() {
    while (!inbox_.empty()) {
        pollfd ready[2] = {{socket_.get(), POLLRDHUP, 0}, {inbox_.takenFd(), POLLIN, 0}};
        const int polled = ::poll(ready, 2, -1);
        if (polled < 0 && errno != EINTR) return false;
        if (polled > 0 && (ready[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return false;
        // Drained before empty() is asked again, so a take after this
        // point wakes the next poll.
        inbox_.drainTaken();
    }
    return true;
}

void Connection::run() {
    while (auto message = inbox_.pop()) {
        switch (message->type) {
        case tds::PacketType::SqlBatch: handleSqlBatch(*message); break;
        case tds::PacketType::Attention: answerAttention(); break;
        case tds::PacketType::Rpc:
            refuse(2812, 62, "Could not find stored procedure '" + rpcProcedureName(message->payload, version_) + "'.",
                   tds::TokenType::DoneProc);
            break;
        case tds::PacketType::TransactionManager:
        case tds::PacketType::BulkLoad:
            refuse(50000, 1, std::string("orvo-sandbox does not support ") + typeName(message->type) + "s.",
                   tds::TokenType::Done);
            break;
        default: log("closing a connection that sent a %s message after login", typeName(message->type)); return;
        }
    }
}

void Connection::send(const std::string& tokens) {
    writeAll(socket_.get(), tds::framePackets(tds::PacketType::TabularResult, tokens, packetSize_));
}

// A batch queued before an ATTENTION that arrived while it waited is not
// run: the client has given up on it and waits for the acknowledgement.
// After each statement the cancel is asserted again when the batch must
// stop (an ATTENTION, the connection ending, the client no longer taking
// the response): a cancel that came between the check here and the start of
// the batch would otherwise be lost.
void Connection::handleSqlBatch(const Message& message) {
    const tds::SqlBatch batch = tds::decodeSqlBatch(message.payload, version_);
    {
        std::lock_guard lock(sessionMutex_);
        if (attention_ || ending_) return;
        running_ = true;
    }
    ResponseStream stream(socket_.get(), packetSize_);
    TokenSink sink(stream, version_, session_->collation());
    BatchEvents events(sink, [&](unsigned statements) {
        if (options_.holdAfterStatements == statements) holdForTest(statements);
        std::lock_guard lock(sessionMutex_);
        if (attention_ || ending_ || stream.broken()) session_->cancel();
    });
    try {
        session_->execute(batch.text, events);
    } catch (const std::exception& e) {
        log("batch failed inside the sandbox: %s", e.what());
        sql::ServerMessage failure;
        failure.number = 50000;
        failure.text = std::string("orvo-sandbox failed to run the batch: ") + e.what();
        sink.message(failure);
    }
    bool ending = false;
    {
        std::lock_guard lock(sessionMutex_);
        running_ = false;
        ending = ending_;
    }
    if (ending) log("a batch ended early: its connection is closing");
    sink.finish();
    if (stream.bytesSent() >= kTrimAfterResponse) returnFreeMemory();
}

// The test hold (Options::holdAfterStatements): logs that the batch is held
// and waits until it is cancelled or the connection ends.
void Connection::holdForTest(unsigned statements) {
    std::unique_lock lock(sessionMutex_);
    log("holding a batch after %u statements", statements);
    woken_.wait(lock, [this] { return attention_ || ending_; });
}

void Connection::answerAttention() {
    {
        std::lock_guard lock(sessionMutex_);
        attention_ = false;
    }
    tds::ByteWriter out;
    tds::encodeDone(out, tds::Done{.status = tds::done_status::kAttention}, version_);
    send(out.data());
}

void Connection::refuse(std::int32_t number, std::uint8_t state, const std::string& text, tds::TokenType done) {
    log("refused a request: %s", text.c_str());
    sql::ServerMessage error;
    error.number = number;
    error.state = state;
    error.text = text;
    sendError(error, done);
}

void Connection::sendError(const sql::ServerMessage& error, tds::TokenType done) {
    tds::ByteWriter out;
    tds::encodeMessage(out, messageToken(error), version_);
    tds::encodeDone(out, tds::Done{.kind = done, .status = tds::done_status::kError}, version_);
    send(out.data());
}

}  // namespace orvo::sandbox::server
