#include "qtui/form_services.h"

namespace orvo::qtui {
namespace {

// The service installed in the core through INSTALL, or nullptr while the
// core uses its default. The core offers no query for this; its default is
// what CURRENT returns once nothing is installed, so look at that and put
// the installed one back.
template <class Service>
Service* installedService(Service& (*current)(), void (*install)(Service*)) {
    Service* now = &current();
    install(nullptr);
    Service* const builtIn = &current();
    Service* const installed = now == builtIn ? nullptr : now;
    install(installed);
    return installed;
}

}  // namespace

ScopedFormServices::ScopedFormServices()
    : previousMessages_(installedService(&ui::messages, &ui::setMessages)),
      previousEvents_(installedService(&ui::events, &ui::setEvents)) {
    if (previousMessages_ == nullptr) ui::setMessages(&messages_);
    ui::setEvents(&events_);
}

ScopedFormServices::~ScopedFormServices() {
    ui::setMessages(previousMessages_);
    ui::setEvents(previousEvents_);
}

}  // namespace orvo::qtui
