// Letting pending Qt events run: repainting, timers, the animation.
#pragma once

#include <QCoreApplication>

#include "core/ui/message_service.h"

namespace orvo::qtui {

class QtEventPump : public ui::EventPump {
public:
    void processEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace orvo::qtui
