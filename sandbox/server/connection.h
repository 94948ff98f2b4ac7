// One client connection: the login, then batches until the client leaves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "sandbox/server/inbox.h"
#include "sandbox/server/options.h"
#include "sandbox/server/socket.h"
#include "sandbox/sql/engine.h"
#include "sandbox/tds/packet.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/tds/version.h"

namespace orvo::sandbox::server {

class Connection {
public:
    // OPTIONS (logins, timeouts, the test hold) must outlive the connection.
    // FULL: the server serves as many clients as it may; this one is told so
    // at its login (error 17809) and closed.
    Connection(Fd socket, sql::Engine& engine, const Options& options, bool full);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves the client until it disconnects, sends something malformed,
    // does not log in within the login timeout, stalls inside a message or
    // interrupt() is called; runs on the connection's own thread. Until the
    // login that thread alone reads the socket; after it, a reader thread
    // beside it notices ATTENTION and the client leaving while a batch runs.
    // Never throws: failures are logged and end this connection only. The
    // session (and with it any open transaction) is gone when it returns.
    void serve();

    // Ends the connection from another thread: shuts the socket and cancels
    // the running batch.
    void interrupt();

private:
    using Clock = std::chrono::steady_clock;

    std::optional<Message> readDuringLogin(Clock::time_point deadline);
    bool login();
    void refuseFull(tds::TdsVersion version);

    void readLoop();
    bool waitForRoom();
    void stopBatch(bool& flag);
    void end();
    void shutdownSocket();

    void run();
    void handleSqlBatch(const Message& message);
    void holdForTest(unsigned statements);
    void answerAttention();
    // Answers a request the sandbox does not run with ERROR NUMBER and a
    // DONE of kind DONE carrying the error bit.
    void refuse(std::int32_t number, std::uint8_t state, const std::string& text, tds::TokenType done);
    // Sends ERROR and a DONE of kind DONE carrying the error bit.
    void sendError(const sql::ServerMessage& error, tds::TokenType done);
    // Sends TOKENS as one response message.
    void send(const std::string& tokens);

    std::mutex socketMutex_;  // guards closing socket_ against interrupt()
    Fd socket_;
    sql::Engine& engine_;
    const Options& options_;
    const bool full_;
    tds::MessageReader reader_;  // the serving thread's until login, then the reader's
    Inbox inbox_;
    tds::TdsVersion version_ = tds::TdsVersion::V7_4;
    std::size_t packetSize_ = tds::kDefaultPacketSize;

    std::mutex sessionMutex_;        // guards session_, running_, attention_, ending_
    std::condition_variable woken_;  // attention_ or ending_ was set
    std::unique_ptr<sql::Session> session_;
    bool running_ = false;    // session_ is executing a batch
    bool attention_ = false;  // an ATTENTION came that is not yet answered
    bool ending_ = false;     // the connection ends: no further batch runs
};

}  // namespace orvo::sandbox::server
