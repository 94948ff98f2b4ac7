#include "core/ui/scripted_ui.h"

namespace orvo::ui {

Answer ScriptedMessageService::show(const std::string& text, const std::string& title, int style) {
    boxes_.push_back({text, title, style});
    if (answers_.empty()) return defaultAnswer(style);
    const Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace orvo::ui
