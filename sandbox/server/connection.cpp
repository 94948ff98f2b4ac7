#include "sandbox/server/connection.h"

#include <sys/socket.h>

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

}  // namespace

Connection::Connection(Fd socket, sql::Engine& engine, const std::vector<Login>& logins)
    : socket_(std::move(socket)), engine_(engine), logins_(logins) {}

Connection::~Connection() = default;

void Connection::serve() {
    std::thread reader([this] { readLoop(); });
    try {
        run();
    } catch (const tds::TdsError& e) {
        log("closing a connection after a malformed message: %s", e.what());
    } catch (const std::exception& e) {
        log("closing a connection after a failure: %s", e.what());
    }
    shutdownSocket();
    reader.join();
    {
        std::lock_guard lock(sessionMutex_);
        session_.reset();
    }
    std::lock_guard lock(socketMutex_);
    socket_.reset();
}

void Connection::interrupt() {
    shutdownSocket();
    cancelRunning();
}

void Connection::shutdownSocket() {
    std::lock_guard lock(socketMutex_);
    if (socket_)
        ::shutdown(socket_.get(), SHUT_RDWR);
}

// The reader thread: cuts the byte stream into messages for run(). An
// ATTENTION also cancels the running batch at once. When the client leaves
// or sends something malformed, the running batch is cancelled and the inbox
// closed, which ends run().
void Connection::readLoop() {
    tds::MessageReader reader;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (reader.hasPartial())
                log("a client left in the middle of a message");
            break;
        }
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        try {
            while (auto message = reader.next()) {
                if (message->type == tds::PacketType::Attention)
                    noteAttention();
                inbox_.push(std::move(*message));
            }
        } catch (const tds::TdsError& e) {
            log("closing a connection after a malformed packet: %s", e.what());
            shutdownSocket();
            break;
        }
    }
    cancelRunning();
    inbox_.close();
}

void Connection::noteAttention() {
    std::lock_guard lock(sessionMutex_);
    attention_ = true;
    if (running_)
        session_->cancel();
}

void Connection::cancelRunning() {
    std::lock_guard lock(sessionMutex_);
    if (running_)
        session_->cancel();
}

void Connection::run() {
    if (!login())
        return;
    while (auto message = inbox_.pop()) {
        switch (message->type) {
        case tds::PacketType::SqlBatch:
            runBatch(*message);
            break;
        case tds::PacketType::Attention:
            answerAttention();
            break;
        case tds::PacketType::Rpc:
            refuse(2812, 62,
                   "Could not find stored procedure '" +
                       rpcProcedureName(message->payload, version_) + "'.",
                   tds::TokenType::DoneProc);
            break;
        case tds::PacketType::TransactionManager:
        case tds::PacketType::BulkLoad:
            refuse(50000, 1,
                   std::string("orvo-sandbox does not support ") + typeName(message->type) + "s.",
                   tds::TokenType::Done);
            break;
        default:
            log("closing a connection that sent a %s message after login",
                typeName(message->type));
            return;
        }
    }
}

// PRELOGIN, then LOGIN7. False when the client is refused or leaves; what
// it is told has been sent by then.
bool Connection::login() {
    auto prelogin = inbox_.pop();
    if (!prelogin)
        return false;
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

    auto login7 = inbox_.pop();
    if (!login7)
        return false;
    if (login7->type != tds::PacketType::Login7) {
        log("closing a connection that sent a %s message instead of LOGIN7",
            typeName(login7->type));
        return false;
    }
    const tds::Login7 login = tds::decodeLogin7(login7->payload);
    LoginOutcome outcome = answerLogin(login, engine_, logins_);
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

void Connection::send(const std::string& tokens) {
    writeAll(socket_.get(), tds::framePackets(tds::PacketType::TabularResult, tokens, packetSize_));
}

// A batch queued before an ATTENTION that arrived while it waited is not
// run: the client has given up on it and waits for the acknowledgement.
void Connection::runBatch(const Message& message) {
    const tds::SqlBatch batch = tds::decodeSqlBatch(message.payload, version_);
    {
        std::lock_guard lock(sessionMutex_);
        if (attention_)
            return;
        running_ = true;
    }
    ResponseStream stream(socket_.get(), packetSize_);
    TokenSink sink(stream, version_, session_->collation());
    try {
        session_->execute(batch.text, sink);
    } catch (const std::exception& e) {
        log("batch failed inside the sandbox: %s", e.what());
        sql::ServerMessage failure;
        failure.number = 50000;
        failure.text = std::string("orvo-sandbox failed to run the batch: ") + e.what();
        sink.message(failure);
    }
    {
        std::lock_guard lock(sessionMutex_);
        running_ = false;
    }
    sink.finish();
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

void Connection::refuse(std::int32_t number, std::uint8_t state, const std::string& text,
                        tds::TokenType done) {
    log("refused a request: %s", text.c_str());
    sql::ServerMessage error;
    error.number = number;
    error.state = state;
    error.text = text;
    tds::ByteWriter out;
    tds::encodeMessage(out, messageToken(error), version_);
    tds::encodeDone(out, tds::Done{.kind = done, .status = tds::done_status::kError}, version_);
    send(out.data());
}

}  // namespace orvo::sandbox::server
