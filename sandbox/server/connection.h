// One client connection: the login, then batches until the client leaves.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sandbox/server/inbox.h"
#include "sandbox/server/options.h"
#include "sandbox/server/socket.h"
#include "sandbox/sql/engine.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/tds/version.h"

namespace orvo::sandbox::server {

class Connection {
public:
    Connection(Fd socket, sql::Engine& engine, const std::vector<Login>& logins);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves the client until it disconnects, sends something malformed or
    // interrupt() is called; runs on the connection's own thread and starts
    // a reader thread beside it that notices ATTENTION while a batch runs.
    // Never throws: failures are logged and end this connection only. The
    // session (and with it any open transaction) is gone when it returns.
    void serve();

    // Ends the connection from another thread: shuts the socket and cancels
    // the running batch.
    void interrupt();

private:
    void readLoop();
    void noteAttention();
    void cancelRunning();
    void shutdownSocket();

    void run();
    bool login();
    void runBatch(const Message& message);
    void answerAttention();
    // Answers a request the sandbox does not run with ERROR NUMBER and a
    // DONE of kind DONE carrying the error bit.
    void refuse(std::int32_t number, std::uint8_t state, const std::string& text,
                tds::TokenType done);
    // Sends TOKENS as one response message.
    void send(const std::string& tokens);

    std::mutex socketMutex_;  // guards closing socket_ against interrupt()
    Fd socket_;
    sql::Engine& engine_;
    const std::vector<Login>& logins_;
    Inbox inbox_;
    tds::TdsVersion version_ = tds::TdsVersion::V7_4;
    std::size_t packetSize_ = tds::kDefaultPacketSize;

    std::mutex sessionMutex_;  // guards session_, running_, attention_
    std::unique_ptr<sql::Session> session_;
    bool running_ = false;     // session_ is executing a batch
    bool attention_ = false;   // an ATTENTION came that is not yet answered
};

}  // namespace orvo::sandbox::server
