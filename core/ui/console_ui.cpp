#include "core/ui/console_ui.h"

#include <iostream>

namespace orvo::ui {

ConsoleMessageService::ConsoleMessageService(Policy policy) : policy_(std::move(policy)) {}

Answer ConsoleMessageService::show(const std::string& text, const std::string& title, int style) {
    std::cerr << "[" << title << "]\n" << text << '\n';
    return policy_(style);
}

}  // namespace orvo::ui
