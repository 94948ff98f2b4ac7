// The forms' slots and event handlers run through these. Qt does not let an
// exception leave a slot: one that reaches the event loop ends the program,
// with the user's dialog and whatever it was doing. Anything a form's action
// throws is shown instead ("系统内部错误：…"), and the form stays up.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace orvo {

// Shows ERROR as an internal error of a form's action.
void reportInternalError(const std::exception& error);

// Runs STEP; anything it throws is shown and goes no further.
template <class Step>
void runShielded(Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const std::exception& error) {
        reportInternalError(error);
    }
}

// SLOT wrapped for connect(), shielded: called with the signal's arguments
// when it takes them, else with none.
template <class Slot>
auto shielded(Slot slot) {
    return [slot = std::move(slot)](auto&&... arguments) -> void {
        runShielded([&] {
            if constexpr (std::is_invocable_v<Slot&, decltype(arguments)...>)
                slot(std::forward<decltype(arguments)>(arguments)...);
            else
                slot();
        });
    };
}

}  // namespace orvo
