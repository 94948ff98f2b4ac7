// QtMessageService: each style's buttons, captions, icon and default
// button, the answer of every button, and what Escape does.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtui/qt_message_service.h"

namespace orvo::qtui {
namespace {

using ui::Answer;
namespace style = ui::style;

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList captions;  // in the order shown
    QString defaultCaption;
};

QMessageBox* openBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
    return nullptr;
}

// Shows a box through the service and, once it is on screen, records it
// and hands it to ACT, which must answer it.
Answer showAndAct(const std::string& text, const std::string& title, int style, Seen& seen,
                  const std::function<void(QMessageBox&)>& act) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = openBox();
        if (box == nullptr) return;
        poll.stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) seen.captions << button->text();
        // Shown order: left to right.
        std::sort(seen.captions.begin(), seen.captions.end(), [&](const QString& a, const QString& b) {
            auto x = [&](const QString& caption) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == caption) return button->mapTo(box, QPoint()).x();
                return 0;
            };
            return x(a) < x(b);
        });
        if (box->defaultButton() != nullptr) seen.defaultCaption = box->defaultButton()->text();
        act(*box);
    });
    poll.start();
    return QtMessageService().show(text, title, style);
}

QAbstractButton* buttonNamed(QMessageBox& box, const QString& caption) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == caption) return button;
    return nullptr;
}

struct StyleCase {
    int style;
    QMessageBox::Icon icon;
    std::vector<std::pair<const char*, Answer>> buttons;  // caption → answer, in shown order
};

const std::vector<StyleCase> kStyles{
    {style::OkOnly + style::Information, QMessageBox::Information, {{"确定", Answer::Ok}}},
    {style::OkCancel + style::Question, QMessageBox::Question, {{"确定", Answer::Ok}, {"取消", Answer::Cancel}}},
    {style::AbortRetryIgnore + style::Exclamation,
     QMessageBox::Warning,
     {{"放弃(&A)", Answer::Abort}, {"重试(&R)", Answer::Retry}, {"忽略(&I)", Answer::Ignore}}},
    {style::YesNoCancel + style::Critical,
     QMessageBox::Critical,
     {{"是(&Y)", Answer::Yes}, {"否(&N)", Answer::No}, {"取消", Answer::Cancel}}},
    {style::YesNo, QMessageBox::NoIcon, {{"是(&Y)", Answer::Yes}, {"否(&N)", Answer::No}}},
    {style::RetryCancel + style::Exclamation,
     QMessageBox::Warning,
     {{"重试(&R)", Answer::Retry}, {"取消", Answer::Cancel}}},
};

TEST(QtMessageService, EachStyleShowsItsButtonsIconAndDefaultAndEachButtonGivesItsAnswer) {
    for (const StyleCase& c : kStyles) {
        for (const auto& [caption, answer] : c.buttons) {
            SCOPED_TRACE(std::to_string(c.style) + " " + caption);
            Seen seen;
            const Answer given = showAndAct("text", "Brenmar提示：", c.style, seen, [&](QMessageBox& box) {
                QAbstractButton* button = buttonNamed(box, QString::fromUtf8(caption));
                ASSERT_NE(button, nullptr);
                button->click();
            });
            EXPECT_EQ(given, answer);
            QStringList expected;
            for (const auto& button : c.buttons) expected << QString::fromUtf8(button.first);
            EXPECT_EQ(seen.captions, expected);
            EXPECT_EQ(seen.defaultCaption, expected.front());
            EXPECT_EQ(seen.icon, c.icon);
        }
    }
}

TEST(QtMessageService, ShowsTheTitleAndTheTextAsPlainTextWithItsLineBreaks) {
    Seen seen;
    showAndAct("系统发生错误!\r\n错误原因:<b>x</b>\r\n", "Brenmar提示：", style::Information, seen,
               [](QMessageBox& box) {
                   EXPECT_EQ(box.textFormat(), Qt::PlainText);
                   box.buttons().front()->click();
               });
    EXPECT_EQ(seen.title, QStringLiteral("Brenmar提示："));
    EXPECT_EQ(seen.text, QStringLiteral("系统发生错误!\n错误原因:<b>x</b>\n"));
}

// Escape answers Cancel where the set has one and OK alone; the boxes
// without either stay open and must be answered by a button.
TEST(QtMessageService, EscapeAnswersCancelOrOkAndLeavesOtherBoxesOpen) {
    struct Case {
        int style;
        Answer escaped;
    };
    const std::vector<Case> closing{{style::OkOnly, Answer::Ok},
                                    {style::OkCancel, Answer::Cancel},
                                    {style::YesNoCancel, Answer::Cancel},
                                    {style::RetryCancel, Answer::Cancel}};
    for (const Case& c : closing) {
        Seen seen;
        EXPECT_EQ(showAndAct("", "t", c.style, seen, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }),
                  c.escaped)
            << c.style;
    }
    for (const int staying : {style::AbortRetryIgnore, style::YesNo}) {
        Seen seen;
        bool stillOpen = false;
        const Answer given = showAndAct("", "t", staying, seen, [&](QMessageBox& box) {
            QTest::keyClick(&box, Qt::Key_Escape);
            box.close();
            stillOpen = box.isVisible();
            box.buttons().back()->click();
        });
        EXPECT_TRUE(stillOpen) << staying;
        EXPECT_EQ(given, staying == style::YesNo ? Answer::No : Answer::Ignore);
    }
}

TEST(QtMessageService, AnAccessKeyAnswersItsButton) {
    Seen seen;
    EXPECT_EQ(
        showAndAct("", "t", style::AbortRetryIgnore, seen, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_R); }),
        Answer::Retry);
}

}  // namespace
}  // namespace orvo::qtui
