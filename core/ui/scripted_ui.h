// User interaction for tests: every box is recorded and answered from a
// queue; every event pump is counted.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/ui/message_service.h"

namespace orvo::ui {

class ScriptedMessageService : public MessageService {
public:
    struct Box {
        std::string text;
        std::string title;
        int style = 0;
    };

    // Answers queued in order; once the queue is empty a box gets the first
    // button of its set.
    void queue(Answer answer) { answers_.push_back(answer); }
    Answer show(const std::string& text, const std::string& title, int style) override;

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() {
        boxes_.clear();
        answers_.clear();
    }

private:
    std::vector<Box> boxes_;
    std::deque<Answer> answers_;
};

class CountingEventPump : public EventPump {
public:
    void processEvents() override { ++count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

// Installs SERVICE and PUMP as the core's services for the scope.
class ScopedServices {
public:
    ScopedServices(MessageService& service, EventPump& pump) {
        setMessages(&service);
        setEvents(&pump);
    }
    ~ScopedServices() {
        setMessages(nullptr);
        setEvents(nullptr);
    }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;
};

}  // namespace orvo::ui
