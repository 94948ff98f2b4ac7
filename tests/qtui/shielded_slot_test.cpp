// A form's slot that throws: the user is told, the signal's emitter and the
// event loop never see the exception, and the next signal runs the slot again.
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/db/failure.h"
#include "core/orvo_bie.h"
#include "core/shielded.h"
#include "core/ui/scripted_ui.h"
#include "tests/support/scripted_state.h"

namespace orvo {
namespace {

class ShieldedSlot : public ::testing::Test, protected test::ScriptedState {};

TEST_F(ShieldedSlot, AnExceptionBecomesAMessageAndTheNextSignalRunsAgain) {
    QPushButton button;
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, shielded([&] {
        ++runs;
        throw std::out_of_range("vector::_M_range_check");
    }));
    EXPECT_NO_THROW(button.click());
    EXPECT_NO_THROW(button.click());
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "系统内部错误：vector::_M_range_check\r\n该操作未能完成。");
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::Critical);
}

TEST_F(ShieldedSlot, ASlotRunFromTheEventLoopReportsAndTheLoopGoesOn) {
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, shielded([] { throw Failure(6, "溢出", "OrvoBaseImpExp"); }));
    // The loop runs the throwing slot first, then the one that ends it.
    QEventLoop loop;
    bool after = false;
    timer.start(0);
    QTimer::singleShot(1, &loop, [&] {
        after = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "系统内部错误：溢出\r\n该操作未能完成。");
}

TEST_F(ShieldedSlot, TheSignalsArgumentsReachASlotThatTakesThem) {
    QCheckBox box;
    bool seen = false;
    QObject::connect(&box, &QCheckBox::toggled, &box, shielded([&](bool on) { seen = on; }));
    box.setChecked(true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace orvo
