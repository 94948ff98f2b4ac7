// User interaction that the non-Qt code needs: modal message boxes, a
// progress bar, and letting pending user-interface events run. The forms
// implement these with Qt; the console and the tests without.
#pragma once

#include <string>

namespace orvo::ui {

// Message box styles: one button set plus one icon, added together.
namespace style {
constexpr int OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int buttons(int style) { return style & 0x0F; }
constexpr int icon(int style) { return style & 0xF0; }
}  // namespace style

// The button the user chose.
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The first button of STYLE's set: what a box answers when it cannot ask.
Answer defaultAnswer(int style);

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows a modal box and blocks until it is answered. Texts are UTF-8.
    virtual Answer show(const std::string& text, const std::string& title, int style) = 0;
};

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual int value() const = 0;
    virtual int maximum() const = 0;
    virtual void setValue(int value) = 0;
    virtual void setMaximum(int maximum) = 0;
};

class EventPump {
public:
    virtual ~EventPump() = default;
    // Lets pending user-interface events run (repainting, animations).
    virtual void processEvents() = 0;
};

// The services the core calls. Defaults: the console message service
// answering every box with its first button, and a pump that does nothing.
// Set by the forms (or a test) before the core runs; not owned. One thread.
MessageService& messages();
EventPump& events();
void setMessages(MessageService* service);  // nullptr restores the default
void setEvents(EventPump* pump);            // nullptr restores the default

}  // namespace orvo::ui
