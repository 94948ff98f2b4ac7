#include "core/ui/message_service.h"

#include "core/ui/console_ui.h"

namespace orvo::ui {
namespace {

class IdlePump : public EventPump {
public:
    void processEvents() override {}
};

MessageService* currentMessages = nullptr;
EventPump* currentEvents = nullptr;

}  // namespace

Answer defaultAnswer(int style) {
    switch (style::buttons(style)) {
    case style::OkCancel: return Answer::Ok;
    case style::AbortRetryIgnore: return Answer::Abort;
    case style::YesNoCancel:
    case style::YesNo: return Answer::Yes;
    case style::RetryCancel: return Answer::Retry;
    default: return Answer::Ok;
    }
}

MessageService& messages() {
    static ConsoleMessageService console;
    return currentMessages ? *currentMessages : console;
}

EventPump& events() {
    static IdlePump idle;
    return currentEvents ? *currentEvents : idle;
}

void setMessages(MessageService* service) { currentMessages = service; }
void setEvents(EventPump* pump) { currentEvents = pump; }

}  // namespace orvo::ui
