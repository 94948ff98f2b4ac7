#include "sandbox/server/inbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orvo::sandbox::server {
namespace {

void signal(const Fd& fd) {
    const std::uint64_t one = 1;
    // Only a full counter fails, and it is then readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(fd.get(), &one, sizeof one);
}

}  // namespace

Inbox::Inbox() : taken_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!taken_)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Inbox::clearTaken() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(taken_.get(), &count, sizeof count);
}

void Inbox::push(Message message) {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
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
    signal(taken_);
}

std::optional<Message> Inbox::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (closed_)
        return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    signal(taken_);
    return message;
}

bool Inbox::empty() {
    std::lock_guard lock(mutex_);
    return messages_.empty();
}

}  // namespace orvo::sandbox::server
