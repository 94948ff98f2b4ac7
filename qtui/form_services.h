// The forms' services installed as the core's while a form runs core code.
#pragma once

#include "core/ui/message_service.h"
#include "qtui/qt_event_pump.h"
#include "qtui/qt_message_service.h"

namespace orvo::qtui {

// For its scope the core's event pump is the Qt pump (a form repaints and
// animates only through it) and its message service the Qt one, unless the
// caller had installed a message service of its own (a host's, a test's
// scripted one), which stays. The services installed before are restored
// at the end. GUI thread only; scopes nest.
class ScopedFormServices {
public:
    ScopedFormServices();
    ~ScopedFormServices();
    ScopedFormServices(const ScopedFormServices&) = delete;
    ScopedFormServices& operator=(const ScopedFormServices&) = delete;

private:
    QtMessageService messages_;
    QtEventPump events_;
    ui::MessageService* previousMessages_;  // nullptr: the core's default
    ui::EventPump* previousEvents_;
};

}  // namespace orvo::qtui
