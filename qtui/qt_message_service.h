// The core's message boxes as QMessageBox: the style's button set with
// Chinese captions, its icon, the caller's title and the text as plain text.
#pragma once

#include "core/ui/message_service.h"

namespace orvo::qtui {

class QtMessageService : public ui::MessageService {
public:
    // Shows a modal box over the active window and blocks until it is
    // answered. The first button is the default. Escape (and closing the
    // window) answers Cancel where the set has one and OK in the OK-only
    // set; boxes with Abort/Retry/Ignore or Yes/No cannot be dismissed so.
    // GUI thread only; needs a QApplication.
    ui::Answer show(const std::string& text, const std::string& title, int style) override;
};

}  // namespace orvo::qtui
