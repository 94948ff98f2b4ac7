// The shared state reset around a test, with the message boxes and the event
// pump scripted: what a test of the routines, the engine or a form's slot
// starts from. Header-only: it needs the component's core library, which the
// tests that use it link.
#pragma once

#include "core/orvo_bie.h"
#include "core/ui/scripted_ui.h"

namespace orvo::test {

struct ScriptedState {
    ScriptedState() { OrvoBIE::shared().reset(); }
    ~ScriptedState() { OrvoBIE::shared().reset(); }
    ScriptedState(const ScriptedState&) = delete;
    ScriptedState& operator=(const ScriptedState&) = delete;

    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices services{boxes, pump};
};

}  // namespace orvo::test
