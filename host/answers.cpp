#include "host/answers.h"

#include <iostream>
#include <string>

#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

// Asks QUESTION on the terminal until a line starts with one of the
// answers' letters; the end of input gives FALLBACK.
ui::Answer ask(const char* question, const std::string& letters, const std::vector<ui::Answer>& answers,
               ui::Answer fallback) {
    for (;;) {
        out(question);
        std::string line;
        if (!std::getline(std::cin, line)) {
            out("\n");
            return fallback;
        }
        // A terminal has shown the answer already; from a pipe it is shown
        // here, so that the transcript reads as a dialogue.
        if (!inputIsTerminal()) out(line + "\n");
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        const char letter = static_cast<char>(line[start] | 0x20);
        if (const auto at = letters.find(letter); at != std::string::npos) return answers[at];
    }
}

}  // namespace

PolicyMessageService::PolicyMessageService(OnError onError, AddColumns addColumns, std::function<void()> beforeBox)
    : onError_(onError), addColumns_(addColumns), beforeBox_(std::move(beforeBox)) {}

ui::Answer PolicyMessageService::show(const std::string& text, const std::string& title, int style) {
    if (beforeBox_) beforeBox_();
    err("[" + title + "]\n" + text + "\n");
    switch (ui::style::buttons(style)) {
    case ui::style::AbortRetryIgnore:
        switch (onError_) {
        case OnError::Abort: return ui::Answer::Abort;
        case OnError::Retry: return ui::Answer::Retry;
        case OnError::Ignore: return ui::Answer::Ignore;
        case OnError::Ask:
            return ask(texts::kAskAbortRetryIgnore, "ari", {ui::Answer::Abort, ui::Answer::Retry, ui::Answer::Ignore},
                       ui::Answer::Abort);
        }
        break;
    case ui::style::OkCancel:
        switch (addColumns_) {
        case AddColumns::Yes: return ui::Answer::Ok;
        case AddColumns::No: return ui::Answer::Cancel;
        case AddColumns::Ask:
            return ask(texts::kAskOkCancel, "oc", {ui::Answer::Ok, ui::Answer::Cancel}, ui::Answer::Cancel);
        }
        break;
    }
    return ui::defaultAnswer(style);
}

}  // namespace orvo::host
