#include "qtui/qt_message_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <optional>
#include <utility>
#include <vector>

#include "qtui/texts.h"

namespace orvo::qtui {
namespace {

using ui::Answer;

struct ButtonSet {
    std::vector<Answer> answers;
    std::optional<Answer> escape;
};

ButtonSet buttonSet(int style) {
    switch (ui::style::buttons(style)) {
    case ui::style::OkCancel: return {{Answer::Ok, Answer::Cancel}, Answer::Cancel};
    case ui::style::AbortRetryIgnore: return {{Answer::Abort, Answer::Retry, Answer::Ignore}, std::nullopt};
    case ui::style::YesNoCancel: return {{Answer::Yes, Answer::No, Answer::Cancel}, Answer::Cancel};
    case ui::style::YesNo: return {{Answer::Yes, Answer::No}, std::nullopt};
    case ui::style::RetryCancel: return {{Answer::Retry, Answer::Cancel}, Answer::Cancel};
    default: return {{Answer::Ok}, Answer::Ok};
    }
}

const char* caption(Answer answer) {
    switch (answer) {
    case Answer::Ok: return texts::kOk;
    case Answer::Cancel: return texts::kCancel;
    case Answer::Abort: return texts::kAbort;
    case Answer::Retry: return texts::kRetry;
    case Answer::Ignore: return texts::kIgnore;
    case Answer::Yes: return texts::kYes;
    case Answer::No: return texts::kNo;
    }
    return texts::kOk;
}

QMessageBox::Icon iconOf(int style) {
    switch (ui::style::icon(style)) {
    case ui::style::Critical: return QMessageBox::Critical;
    case ui::style::Question: return QMessageBox::Question;
    case ui::style::Exclamation: return QMessageBox::Warning;
    case ui::style::Information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// The core's texts end lines in CR LF; a label shows a lone LF as the break.
QString displayText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget* ownerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

}  // namespace

ui::Answer QtMessageService::show(const std::string& text, const std::string& title, int style) {
    QMessageBox box(iconOf(style), QString::fromStdString(title), displayText(text), QMessageBox::NoButton,
                    ownerWindow());
    box.setTextFormat(Qt::PlainText);
    const ButtonSet set = buttonSet(style);
    // Every button has the same role, so the box keeps them in the set's
    // order and picks no escape button of its own.
    std::vector<std::pair<QPushButton*, Answer>> buttons;
    for (const Answer answer : set.answers)
        buttons.emplace_back(box.addButton(QString::fromUtf8(caption(answer)), QMessageBox::ActionRole), answer);
    box.setDefaultButton(buttons.front().first);
    for (const auto& [button, answer] : buttons)
        if (set.escape == answer) box.setEscapeButton(button);

    box.exec();
    for (const auto& [button, answer] : buttons)
        if (box.clickedButton() == button) return answer;
    return set.escape.value_or(set.answers.front());
}

}  // namespace orvo::qtui
