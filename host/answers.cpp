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

// TEXT without its lines that tell which key to press ("按[…键]…"): they
// describe a question that a policy answers without asking.
std::string withoutKeyLines(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (!line.starts_with(texts::kKeyLineStart)) kept.append(line);
        start = end;
    }
    return kept;
}

}  // namespace

PolicyMessageService::PolicyMessageService(OnError onError, AddColumns addColumns, std::function<void()> beforeBox)
    : onError_(onError), addColumns_(addColumns), beforeBox_(std::move(beforeBox)) {}

ui::Answer PolicyMessageService::show(const std::string& text, const std::string& title, int style) {
    if (beforeBox_) beforeBox_();
    const int buttons = ui::style::buttons(style);
    const bool asks = (buttons == ui::style::AbortRetryIgnore && onError_ == OnError::Ask) ||
                      (buttons == ui::style::OkCancel && addColumns_ == AddColumns::Ask);
    err("[" + title + "]\n" + (asks ? text : withoutKeyLines(text)) + "\n");
    switch (buttons) {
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
