#include <gtest/gtest.h>

#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/ui/console_ui.h"
#include "core/ui/scripted_ui.h"
#include "tests/support/scripted_state.h"

namespace orvo {
namespace {

class ShowMessageTest : public ::testing::Test, protected test::ScriptedState {};

TEST_F(ShowMessageTest, WithoutPendingFailureShowsExactlyTheText) {
    ShowMessage("请先选择源数据库", 64);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "请先选择源数据库");
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes()[0].style, 64);
}

TEST_F(ShowMessageTest, PendingFailureComesFirstAsDetailBlockAndIsCleared) {
    OrvoBIE::shared().Pending.set(Failure(208, "Invalid object name 'x'.", "ODBC SQLExecDirectW"));
    ShowMessage("", 64);
    ShowMessage("后来", 64);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "系统发生错误!\r\n错误原因:Invalid object name 'x'.\r\n错误来源:ODBC SQLExecDirectW\r\n");
    EXPECT_EQ(boxes.boxes()[1].text, "后来");
    EXPECT_FALSE(OrvoBIE::shared().Pending.isSet());
}

TEST_F(ShowMessageTest, ReportFailurePutsTheCallersTextAfterTheDetails) {
    reportFailure(Failure(53, "文件未找到", "OrvoBaseImpExp"), "请检查路径");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "系统发生错误!\r\n错误原因:文件未找到\r\n错误来源:OrvoBaseImpExp\r\n请检查路径");
}

TEST(ScriptedMessageService, AnswersFromItsQueueThenWithTheFirstButton) {
    ui::ScriptedMessageService service;
    service.queue(ui::Answer::Ignore);
    EXPECT_EQ(service.show("a", "t", 50), ui::Answer::Ignore);
    EXPECT_EQ(service.show("b", "t", 50), ui::Answer::Abort);
    EXPECT_EQ(service.show("c", "t", 64), ui::Answer::Ok);
    EXPECT_EQ(service.show("d", "t", 4 + 32), ui::Answer::Yes);
    EXPECT_EQ(service.boxes().size(), 4u);
}

TEST(ConsoleMessageService, PrintsTheBoxToStderrAndAnswersByItsPolicy) {
    ui::ConsoleMessageService console([](int style) {
        return ui::style::buttons(style) == ui::style::AbortRetryIgnore ? ui::Answer::Ignore : ui::Answer::Ok;
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(console.show("第一行\r\n第二行", "Brenmar提示：", 50), ui::Answer::Ignore);
    EXPECT_EQ(console.show("完成", "Brenmar提示：", 64), ui::Answer::Ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Brenmar提示：]\n第一行\r\n第二行\n[Brenmar提示：]\n完成\n");
}

TEST(ConsoleMessageService, IsTheDefaultUntilAServiceIsInstalled) {
    ui::ScriptedMessageService scripted;
    ui::CountingEventPump pump;
    EXPECT_NE(dynamic_cast<ui::ConsoleMessageService*>(&ui::messages()), nullptr);
    {
        ui::ScopedServices services(scripted, pump);
        EXPECT_EQ(&ui::messages(), &scripted);
        ui::events().processEvents();
    }
    EXPECT_NE(dynamic_cast<ui::ConsoleMessageService*>(&ui::messages()), nullptr);
    EXPECT_EQ(pump.count(), 1);
}

}  // namespace
}  // namespace orvo
