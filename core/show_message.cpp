#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/shielded.h"
#include "core/texts.h"
#include "core/ui/message_service.h"

namespace orvo {

void ShowMessage(const std::string& text, int style) {
    PendingError& pending = OrvoBIE::shared().Pending;
    std::string shown;
    if (pending.isSet()) {
        shown = std::string(texts::kSystemError) + texts::kCrLf + texts::kCause + pending.description + texts::kCrLf +
                texts::kSource + pending.source + texts::kCrLf;
        pending.clear();
    }
    ui::messages().show(shown + text, texts::kMessageTitle, style);
}

void reportFailure(const Failure& failure, const std::string& text) {
    OrvoBIE::shared().Pending.set(failure);
    ShowMessage(text, ui::style::Information);
}

void showInternalError(const std::exception& error, const char* consequence, int style) {
    try {
        OrvoBIE::shared().Pending.clear();
        ShowMessage(texts::kInternalError + std::string(error.what()) + consequence, style);
    } catch (const std::exception&) {
        // Nothing is left to tell the user with.
    }
}

void reportInternalError(const std::exception& error) {
    showInternalError(error, texts::kInternalAction, ui::style::Critical);
}

}  // namespace orvo
