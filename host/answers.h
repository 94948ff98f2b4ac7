// The message boxes of the core and the engine on the command line: each
// box is written to standard error and answered by the command's policies;
// "ask" puts the question to the terminal.
#pragma once

#include <functional>

#include "core/ui/message_service.h"
#include "host/arguments.h"

namespace orvo::host {

class PolicyMessageService : public ui::MessageService {
public:
    // BEFOREBOX runs before a box is written (the progress line ends
    // there). Not owned; may be empty.
    PolicyMessageService(OnError onError, AddColumns addColumns, std::function<void()> beforeBox = {});

    // Abort/Retry/Ignore boxes (a failed batch) take the --on-error answer,
    // OK/Cancel boxes (a missing column) the --add-missing-columns answer;
    // every other box its first button. With ask, the answer is read from
    // standard input; its end gives Abort or Cancel.
    ui::Answer show(const std::string& text, const std::string& title, int style) override;

private:
    OnError onError_;
    AddColumns addColumns_;
    std::function<void()> beforeBox_;
};

}  // namespace orvo::host
