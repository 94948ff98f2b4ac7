// ScopedFormServices: the Qt pump and message service for the scope, a
// message service that the caller installed kept, and whatever was
// installed before restored afterwards, also when scopes nest.
#include <gtest/gtest.h>

#include "core/ui/scripted_ui.h"
#include "qtui/form_services.h"

namespace orvo::qtui {
namespace {

TEST(ScopedFormServices, InstallsTheQtServicesAndRestoresTheDefaults) {
    ui::MessageService* const defaultMessages = &ui::messages();
    ui::EventPump* const defaultEvents = &ui::events();
    {
        ScopedFormServices outer;
        EXPECT_NE(dynamic_cast<QtMessageService*>(&ui::messages()), nullptr);
        EXPECT_NE(dynamic_cast<QtEventPump*>(&ui::events()), nullptr);
        ui::MessageService* const outerMessages = &ui::messages();
        {
            ScopedFormServices inner;
            EXPECT_EQ(&ui::messages(), outerMessages);  // installed by the outer scope: kept
        }
        EXPECT_EQ(&ui::messages(), outerMessages);
    }
    EXPECT_EQ(&ui::messages(), defaultMessages);
    EXPECT_EQ(&ui::events(), defaultEvents);
    // The defaults count as nothing installed: the next scope installs Qt's.
    ScopedFormServices again;
    EXPECT_NE(dynamic_cast<QtMessageService*>(&ui::messages()), nullptr);
}

TEST(ScopedFormServices, KeepsTheCallersMessageServiceAndRestoresItsPump) {
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices installed(boxes, pump);
    {
        ScopedFormServices form;
        EXPECT_EQ(&ui::messages(), &boxes);
        EXPECT_NE(dynamic_cast<QtEventPump*>(&ui::events()), nullptr);
        ui::messages().show("text", "title", ui::style::OkOnly);
    }
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(&ui::messages(), &boxes);
    EXPECT_EQ(&ui::events(), &pump);
}

}  // namespace
}  // namespace orvo::qtui
