// QtStatusList and QtProgressBar over their Qt controls: rows, icons from
// the image list, sub items by column, scrolling, refused indices; the bar's
// numbers kept as set and shown within the control's range.
#include <QIcon>
#include <QScrollBar>
#include <QTreeWidget>

#include <stdexcept>

#include <gtest/gtest.h>

#include "qtui/qt_progress_bar.h"
#include "qtui/qt_status_list.h"
#include "qtui/small_images.h"

namespace orvo::qtui {
namespace {

QImage shown(const QTreeWidgetItem& item) {
    return item.icon(0).pixmap(kSmallImageSize, kSmallImageSize).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage expected(int index) { return smallImage(index).convertToFormat(QImage::Format_ARGB32); }

class StatusListTest : public ::testing::Test {
protected:
    StatusListTest() {
        view.setColumnCount(3);
        view.resize(300, 80);
    }
    QTreeWidget view;
    QtStatusList list{&view};
};

TEST_F(StatusListTest, RowsTakeTheirIconAndSubItemsInTheirColumns) {
    EXPECT_EQ(list.addRow(), 0);
    EXPECT_EQ(list.addRow(), 1);
    list.setSmallIcon(0, ui::icon::ExecIng);
    list.setSubItem(0, 1, "供应商资料");
    list.setSubItem(0, 2, "稍候，正在传输 ......");
    list.setSmallIcon(1, ui::icon::ExecFail);
    list.setSmallIcon(0, ui::icon::ExecOK);
    list.setSubItem(0, 2, "传输完毕");

    ASSERT_EQ(view.topLevelItemCount(), 2);
    const QTreeWidgetItem& first = *view.topLevelItem(0);
    EXPECT_EQ(shown(first), expected(ui::icon::ExecOK));
    EXPECT_EQ(first.text(0), QString());
    EXPECT_EQ(first.text(1), QStringLiteral("供应商资料"));
    EXPECT_EQ(first.text(2), QStringLiteral("传输完毕"));
    EXPECT_EQ(shown(*view.topLevelItem(1)), expected(ui::icon::ExecFail));
    EXPECT_TRUE(view.topLevelItem(1)->text(1).isEmpty());
}

TEST_F(StatusListTest, TheFourSmallImagesDifferAndOtherIndicesAreRefused) {
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(smallImage(i).size(), QSize(kSmallImageSize, kSmallImageSize));
        for (int j = 1; j < i; ++j) EXPECT_NE(expected(i), expected(j)) << i << " " << j;
    }
    list.addRow();
    for (const int bad : {0, 5, -1}) EXPECT_THROW(list.setSmallIcon(0, bad), std::out_of_range) << bad;
    for (const int bad : {0, 3}) EXPECT_THROW(list.setSubItem(0, bad, "x"), std::out_of_range) << bad;
    for (const int bad : {1, -1}) {
        EXPECT_THROW(list.setSmallIcon(bad, 1), std::out_of_range);
        EXPECT_THROW(list.ensureVisible(bad), std::out_of_range);
    }
}

TEST_F(StatusListTest, EnsureVisibleScrollsTheRowIntoView) {
    view.show();
    for (int i = 0; i < 30; ++i) list.setSubItem(list.addRow(), 1, "item " + std::to_string(i));
    list.ensureVisible(29);
    const QRect last = view.visualItemRect(view.topLevelItem(29));
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), view.viewport()->rect().bottom());
    list.ensureVisible(0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST(QtProgressBar, KeepsTheNumbersAsSetAndShowsThemWithinTheBarsRange) {
    QProgressBar control;
    control.setRange(0, 100);
    control.setValue(40);
    QtProgressBar bar(&control);
    EXPECT_EQ(bar.value(), 40);
    EXPECT_EQ(bar.maximum(), 100);

    struct Case {
        int maximum, value;
        int shownMaximum, shownValue;
    };
    const Case cases[] = {
        {12, 3, 12, 3},    // as set
        {12, 12, 12, 12},  // full
        {0, 0, 1, 0},      // no batches: an empty bar, not a busy indicator
        {5, 9, 5, 5},      // past the end: full
        {7, -2, 7, 0},
    };
    for (const Case& c : cases) {
        bar.setMaximum(c.maximum);
        bar.setValue(c.value);
        EXPECT_EQ(bar.maximum(), c.maximum);
        EXPECT_EQ(bar.value(), c.value);
        EXPECT_EQ(control.minimum(), 0);
        EXPECT_EQ(control.maximum(), c.shownMaximum) << c.maximum << "/" << c.value;
        EXPECT_EQ(control.value(), c.shownValue) << c.maximum << "/" << c.value;
    }
}

}  // namespace
}  // namespace orvo::qtui
