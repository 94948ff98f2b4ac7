#include "host/answers.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

struct Reply {
    char letter;
    const char* word;
    ui::Answer answer;
};

// Asks QUESTION on the terminal until a line starts with one of the
// replies' letters (either case) or words; the end of input gives FALLBACK.
ui::Answer ask(const char* question, const std::vector<Reply>& replies, ui::Answer fallback) {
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
        const std::string_view answer = std::string_view(line).substr(start);
        for (const Reply& reply : replies)
            if ((answer.front() | 0x20) == reply.letter || answer.starts_with(reply.word)) return reply.answer;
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
            return ask(texts::kAskAbortRetryIgnore,
                       {{'a', texts::kAbortWord, ui::Answer::Abort},
                        {'r', texts::kRetryWord, ui::Answer::Retry},
                        {'i', texts::kIgnoreWord, ui::Answer::Ignore}},
                       ui::Answer::Abort);
        }
        break;
    case ui::style::OkCancel:
        switch (addColumns_) {
        case AddColumns::Yes: return ui::Answer::Ok;
        case AddColumns::No: return ui::Answer::Cancel;
        case AddColumns::Ask:
            return ask(texts::kAskOkCancel,
                       {{'o', texts::kOkWord, ui::Answer::Ok},
                        {'y', texts::kYesWord, ui::Answer::Ok},
                        {'c', texts::kCancelWord, ui::Answer::Cancel},
                        {'n', texts::kNoWord, ui::Answer::Cancel}},
                       ui::Answer::Cancel);
        }
        break;
    }
    return ui::defaultAnswer(style);
}

}  // namespace orvo::host
