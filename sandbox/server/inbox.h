// Whole client messages passed from a connection's reader thread to the
// thread that serves them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "sandbox/tds/packet.h"

namespace orvo::sandbox::server {

using tds::Message;

// A blocking queue with an end. Thread-safe.
class Inbox {
public:
    void push(Message message);

    // After close(), pop() drains what is queued and then returns nothing.
    void close();

    // Waits for the next message; nothing once closed and drained.
    std::optional<Message> pop();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
    bool closed_ = false;
};

}  // namespace orvo::sandbox::server
