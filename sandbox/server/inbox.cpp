#include "sandbox/server/inbox.h"

namespace orvo::sandbox::server {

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
}

std::optional<Message> Inbox::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (closed_)
        return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

bool Inbox::empty() {
    std::lock_guard lock(mutex_);
    return messages_.empty();
}

}  // namespace orvo::sandbox::server
