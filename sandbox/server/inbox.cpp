#include "sandbox/server/inbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace orvo::sandbox::server {

Inbox::Inbox() : taken_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!taken_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Inbox::signalTaken() {
    const std::uint64_t one = 1;
    // Only fails when the counter is already huge, and then it polls readable.
    [[maybe_unused]] const ssize_t n = ::write(taken_.get(), &one, sizeof one);
}

void Inbox::drainTaken() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(taken_.get(), &count, sizeof count);
}

void Inbox::push(Message message) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        messages_.push_back(std::move(message));
    }
    ready_.notify_one();
}

void Inbox::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        messages_.clear();
    }
    ready_.notify_all();
    signalTaken();
}

std::optional<Message> Inbox::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (closed_) return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    lock.unlock();
    signalTaken();
    return message;
}

bool Inbox::empty() {
    std::lock_guard lock(mutex_);
    return messages_.empty();
}

}  // namespace orvo::sandbox::server
