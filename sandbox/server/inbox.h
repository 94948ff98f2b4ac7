// Whole client messages passed from a connection's reader thread to the
// thread that serves them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "sandbox/server/socket.h"
#include "sandbox/tds/packet.h"

namespace orvo::sandbox::server {

using tds::Message;

// A blocking queue with an end. Thread-safe.
class Inbox {
public:
    // Throws std::system_error when the kernel gives no event descriptor.
    Inbox();

    // Queues MESSAGE; dropped once closed.
    void push(Message message);

    // Ends the queue: what is queued is dropped, as nobody waits for its
    // answer any more, and pop() returns nothing from now on.
    void close();

    // Waits for the next message; nothing once closed.
    std::optional<Message> pop();

    // True while no message waits to be taken. The reader reads on only
    // then, so that a client which sends without reading the answers makes
    // the server hold one request besides the running one, not all it sent.
    bool empty();

    // A descriptor that polls readable once a message was taken (or the
    // queue ended) since the last clearTaken(), so that the reader can wait
    // for room and for its socket at once.
    int takenSignal() const { return taken_.get(); }
    void clearTaken();

private:
    Fd taken_;  // an eventfd
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
    bool closed_ = false;
};

}  // namespace orvo::sandbox::server
