// frmConfirm against the sandbox: the run started once on screen, the
// status rows with their icons and texts, OK at the end, the labels, the
// files deleted before the run and at closing, the connections opened when
// closed and released at closing, and the designed layout.
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "catalogue/catalogue.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "progress/frm_confirm.h"
#include "qtui/avi_animation.h"
#include "qtui/elided_label.h"
#include "qtui/small_images.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/scoped_locale.h"
#include "tests/support/account_sets.h"

namespace orvo::test {
namespace {

constexpr const char* kSource = "OrvoConfirmSource";
constexpr const char* kTarget = "OrvoConfirmTarget";

template <class Control>
Control& control(frmConfirm& dialog, const char* name) {
    auto* found = dialog.findChild<Control*>(QString::fromUtf8(name));
    if (found == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

// The image list index of ITEM's icon; 0 for none.
int iconOf(const QTreeWidgetItem& item) {
    const QImage shown = item.icon(0).pixmap(qtui::kSmallImageSize).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int i = 1; i <= 4; ++i)
        if (shown == qtui::smallImage(i).convertToFormat(QImage::Format_ARGB32)) return i;
    return 0;
}

// The rows as "icon name status".
std::vector<std::string> rowsOf(frmConfirm& dialog) {
    auto& list = control<QTreeWidget>(dialog, "lvTransReport");
    std::vector<std::string> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& item = *list.topLevelItem(i);
        out.push_back(std::to_string(iconOf(item)) + " " + item.text(1).toStdString() + " " +
                      item.text(2).toStdString());
    }
    return out;
}

class ConfirmTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.UTF-8 missing (scripts/setup makes it)";
        loadAccountSet(sandbox(), kSource, AccountSet::Source);
        loadAccountSet(sandbox(), kTarget, AccountSet::Target);
        OrvoBIE& state = OrvoBIE::shared();
        state.AppFolder = folder.path().string() + "/";
        state.ResourceFolder = std::string(std::getenv("ORVO_COMPONENT_DIR")) + "/";
        state.DbFilePath = state.AppFolder + "OrvoBaseIE.Sql";
        state.Options.ReplaceMode = true;
        state.SourceInfo = {"", server(), kSource, "sa", password()};
        state.TargetInfo = {"", server(), kTarget, "sa", password()};
        // As the wizard leaves them: both open, the catalogue loaded.
        OpenSourceConnection(server(), kSource, "sa", password());
        OpenTargetConnection(server(), kTarget, "sa", password());
        std::optional<db::Recordset> catalogue = OpenCatalogue();
        ASSERT_TRUE(catalogue.has_value());
        LoadBaseItems(*catalogue);
        ASSERT_EQ(state.BaseItems.count(), 17);
        boxes.clear();
    }

    static void select(std::initializer_list<int> items) {
        for (const int i : items) OrvoBIE::shared().BaseItems(i).Selected = -1;
    }

    std::string file(const std::string& name) const { return (folder.path() / name).string(); }
    void write(const std::string& name, const std::string& text = "x") const { writeTextFile(file(name), text); }

    static std::set<std::string> filesIn(const std::filesystem::path& path) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
        return names;
    }

    // Shows DIALOG modally. RUNNING is called once while the run is under
    // way (OK disabled, a row shown), FINISHED once OK is enabled; then OK
    // is clicked, which closes the dialog.
    static void runDialog(frmConfirm& dialog, const std::function<void()>& running,
                          const std::function<void()>& finished) {
        QTimer poll;
        poll.setInterval(5);
        bool runningSeen = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            auto& ok = control<QPushButton>(dialog, "cmdOK");
            if (!ok.isEnabled()) {
                if (!runningSeen && control<QTreeWidget>(dialog, "lvTransReport").topLevelItemCount() > 0) {
                    runningSeen = true;
                    running();
                }
                return;
            }
            poll.stop();
            finished();
            QTest::mouseClick(&ok, Qt::LeftButton);
        });
        poll.start();
        dialog.exec();
    }

    TempDir folder;
    ScopedLocale locale{"zh_CN.UTF-8"};
};

TEST_F(ConfirmTest, RunsTheSelectedItemsOnceWhileOnScreenAndEnablesOkAtTheEnd) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.SaveDBFill = true;
    select({1, 3});
    write("OrvoBaseIE.Sql", "old archive");
    write("OrvoReport~.tmp");
    const std::string sourceLabel = "数据库源：[" + server() + "]" + kSource;
    const std::string targetLabel = "目标数据库：[" + server() + "]" + kTarget;

    frmConfirm dialog;
    auto& animation = control<qtui::AviAnimation>(dialog, "aniDBCopy");
    auto& list = control<QTreeWidget>(dialog, "lvTransReport");
    bool ran = false;
    runDialog(
        dialog,
        [&] {
            ran = true;
            EXPECT_EQ(dialog.cursor().shape(), Qt::WaitCursor);
            EXPECT_TRUE(animation.isPlaying());
            EXPECT_FALSE(fileExists(file("OrvoReport~.tmp")));
            // The engine yields with its current row still running.
            const std::string current = rowsOf(dialog).back();
            EXPECT_TRUE(current.starts_with("1 ") && current.ends_with(" 稍候，正在传输 ......")) << current;
            // Neither Escape nor closing the window ends the run.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.close();
            EXPECT_TRUE(dialog.isVisible());
        },
        [&] {
            EXPECT_EQ(rowsOf(dialog), (std::vector<std::string>{"2 供应商资料 传输完毕", "2 仓库资料 传输完毕"}));
            // The bar counted the run's rows and stays full.
            const auto& bar = control<QProgressBar>(dialog, "pbTransfer");
            EXPECT_GT(bar.maximum(), 2);
            EXPECT_EQ(bar.value(), bar.maximum());
            EXPECT_EQ(control<QLabel>(dialog, "lblDBSou").text().toStdString(), sourceLabel);
            EXPECT_EQ(control<QLabel>(dialog, "lblDBDes").text().toStdString(), targetLabel);
            EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
            EXPECT_TRUE(animation.isOpen());
            EXPECT_FALSE(animation.isPlaying());
            // The timer keeps no second run in store.
            QTest::qWait(300);
            EXPECT_EQ(list.topLevelItemCount(), 2);
            // A click on a row selects nothing.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
            EXPECT_TRUE(list.selectedItems().isEmpty());
        });

    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.boxes().empty());
    // The old archive was deleted before the run: the run's own scripts only.
    const std::string archive = readTextFile(state.DbFilePath);
    EXPECT_EQ(archive.find("old archive"), std::string::npos);
    EXPECT_NE(archive.find("Delete t_Supplier"), std::string::npos);
    EXPECT_EQ(rows(kTarget, "SELECT Count(*) FROM t_Supplier"), rows(kSource, "SELECT Count(*) FROM t_Supplier"));
    EXPECT_EQ(state.SourceConn, nullptr);
    EXPECT_EQ(state.TargetConn, nullptr);
}

// Receives the URLs that the dialog asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// A failed item in the middle of all seventeen: when the run ends the list
// shows and selects it, whatever the list's height; the summary counts the
// items, the report's file is named and its button opens it.
TEST_F(ConfirmTest, AFailedItemAmongSeventeenIsInViewWithTheSummaryAndTheReport) {
    // The target's item 601 is a remark's, where the source has a unit: the
    // units' item (before the remarks') fails on its key and, without
    // prompts, goes on without that row.
    OdbcConnection(sandbox().connectionString(kTarget)).query("UPDATE t_Item SET FItemClassID = 6 WHERE FItemID = 601");
    for (int i = 1; i <= 17; ++i) select({i});
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    frmConfirm dialog;
    runDialog(
        dialog, [] {},
        [&] {
            const std::vector<std::string> rows = rowsOf(dialog);
            ASSERT_EQ(rows.size(), 17u);
            EXPECT_EQ(rows[7], "3 计量单位 传输完毕，但有遗漏：1 行未能传入");
            auto& list = control<QTreeWidget>(dialog, "lvTransReport");
            EXPECT_EQ(list.currentItem(), list.topLevelItem(7));
            EXPECT_TRUE(list.topLevelItem(7)->isSelected());
            const QRect shown = list.visualItemRect(list.topLevelItem(7));
            EXPECT_GE(shown.top(), 0);
            EXPECT_LE(shown.bottom(), list.viewport()->rect().bottom());
            const std::string summary = control<QLabel>(dialog, "lblRunState").text().toStdString();
            EXPECT_TRUE(summary.starts_with("共 17 项：完毕 16，部分 1，回滚 0，拒绝 0，用时 ")) << summary;
            const std::string files = control<QLabel>(dialog, "lblRunFiles").text().toStdString();
            EXPECT_TRUE(files.starts_with("运行报告：" + folder.path().string() + "/OrvoRun-")) << files;
            auto& report = control<QPushButton>(dialog, "cmdReport");
            ASSERT_TRUE(report.isEnabled());
            QTest::mouseClick(&report, Qt::LeftButton);
            ASSERT_EQ(opened.urls.size(), 1u);
            const std::string path = opened.urls[0].toLocalFile().toStdString();
            EXPECT_TRUE(path.ends_with(".html")) << path;
            EXPECT_TRUE(fileExists(path));
            EXPECT_NE(readTextFile(path).find("计量单位"), std::string::npos);
        });
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// No item: both fixed batches run and no row appears; the bar stays at 0
// and OK is enabled after the first tick. Without the clip beside the
// component the animation stays empty and the run goes on.
TEST_F(ConfirmTest, WithNoItemAndNoClipTheRunEndsAtOnce) {
    OrvoBIE::shared().ResourceFolder = file("");
    OdbcConnection(sandbox().connectionString(kSource)).query("UPDATE t_Department SET FAcctID = NULL");
    frmConfirm dialog;
    bool finished = false;
    runDialog(
        dialog, [] { ADD_FAILURE() << "a row appeared"; },
        [&] {
            finished = true;
            EXPECT_EQ(control<QTreeWidget>(dialog, "lvTransReport").topLevelItemCount(), 0);
            EXPECT_EQ(control<QProgressBar>(dialog, "pbTransfer").value(), 0);
            EXPECT_FALSE(control<qtui::AviAnimation>(dialog, "aniDBCopy").isOpen());
            EXPECT_TRUE(control<qtui::AviAnimation>(dialog, "aniDBCopy").frame().isNull());
        });
    EXPECT_TRUE(finished);
    EXPECT_EQ(rows(kSource, "SELECT Count(*) FROM t_Department WHERE FAcctID IS NULL"), std::vector<std::string>{"0"});
}

// The run's start purges the temporary files that an earlier run left, and
// closing deletes those made since: every file directly in AppFolder whose
// name ends in TMP in any case, and nothing else.
TEST_F(ConfirmTest, ClosingDeletesTheTemporaryFilesAndReleasesTheConnections) {
    for (const char* name : {"OrvoReport~.tmp", "t_Item~.tmp", "setup.TMP", "notes.tmp.bak", "keep.sql"}) write(name);
    std::filesystem::create_directory(folder.path() / "sub");
    writeTextFile(folder.path() / "sub" / "inner~.tmp", "x");

    frmConfirm dialog;
    runDialog(
        dialog, [] {},
        [&] {
            EXPECT_FALSE(fileExists(file("t_Item~.tmp")));
            write("late~.tmp");
            EXPECT_NE(OrvoBIE::shared().SourceConn, nullptr);
        });
    // The run's report pair stays, as a record of the run.
    std::set<std::string> left = filesIn(folder.path());
    EXPECT_EQ(std::erase_if(left, [](const std::string& name) { return name.starts_with("OrvoRun-"); }), 2u);
    EXPECT_EQ(left, (std::set<std::string>{"notes.tmp.bak", "keep.sql", "sub"}));
    EXPECT_TRUE(fileExists(folder.path() / "sub" / "inner~.tmp"));
    EXPECT_EQ(OrvoBIE::shared().SourceConn, nullptr);
    EXPECT_EQ(OrvoBIE::shared().TargetConn, nullptr);
}

// The same dialog shown again loads afresh: labels and list as designed,
// and the connections, released by the first closing, opened again from
// SourceInfo and TargetInfo.
TEST_F(ConfirmTest, ShownAgainItLoadsAfreshAndOpensTheClosedConnections) {
    select({3});
    frmConfirm dialog;
    for (int showing = 0; showing < 2; ++showing) {
        runDialog(
            dialog, [] {},
            [&] {
                EXPECT_EQ(rowsOf(dialog), std::vector<std::string>{"2 仓库资料 传输完毕"}) << showing;
                EXPECT_EQ(control<QLabel>(dialog, "lblDBSou").text().toStdString(),
                          "数据库源：[" + server() + "]" + kSource);
            });
        EXPECT_EQ(OrvoBIE::shared().SourceConn, nullptr);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// A connection that does not open is reported and the run starts all the
// same; OK is enabled at its end.
TEST_F(ConfirmTest, AConnectionThatDoesNotOpenIsReportedAndTheRunGoesOn) {
    OrvoBIE& state = OrvoBIE::shared();
    state.SourceConn.reset();
    state.TargetConn.reset();
    state.TargetInfo.Password = "wrong";
    select({3});
    frmConfirm dialog;
    bool finished = false;
    runDialog(
        dialog, [] {},
        [&] {
            finished = true;
            EXPECT_EQ(state.SourceConn->State(), db::adStateOpen);
            EXPECT_EQ(state.TargetConn->State(), db::adStateClosed);
        });
    EXPECT_TRUE(finished);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().front().title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes().front().style, 64);
    EXPECT_NE(boxes.boxes().front().text.find("Login failed"), std::string::npos) << boxes.boxes().front().text;
}

// Long server and database names: each label stays in its half, one line
// above the progress bar, shortened in the middle, whole as its tip.
TEST_F(ConfirmTest, LongNamesAreShortenedInTheirHalfAndWholeInTheTip) {
    OrvoBIE& state = OrvoBIE::shared();
    state.SourceInfo.Database = std::string("AIS20050101093045") + "_" + kSource;
    state.TargetInfo.Database = std::string("AIS20050101093046") + "_" + kTarget;
    state.SourceConn.reset();
    state.TargetConn.reset();
    frmConfirm dialog;
    runDialog(
        dialog, [] {},
        [&] {
            auto& source = dynamic_cast<qtui::ElidedLabel&>(control<QLabel>(dialog, "lblDBSou"));
            auto& target = dynamic_cast<qtui::ElidedLabel&>(control<QLabel>(dialog, "lblDBDes"));
            const auto& bar = control<QProgressBar>(dialog, "pbTransfer");
            for (qtui::ElidedLabel* label : {&source, &target}) {
                const QString whole = QString::fromStdString(
                    label == &source ? "数据库源：[" + server() + "]" + state.SourceInfo.Database
                                     : "目标数据库：[" + server() + "]" + state.TargetInfo.Database);
                EXPECT_EQ(label->text(), whole);
                EXPECT_EQ(label->toolTip(), whole);
                const QString shown = label->shownText();
                EXPECT_NE(shown, whole);
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(whole.startsWith(shown.section(QChar(0x2026), 0, 0))) << shown.toStdString();
                EXPECT_TRUE(whole.endsWith(shown.section(QChar(0x2026), 1))) << shown.toStdString();
                EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
                EXPECT_LT(label->geometry().bottom(), bar.geometry().top()) << label->objectName().toStdString();
            }
            EXPECT_LT(source.geometry().right(), target.geometry().left());
            EXPECT_LE(source.geometry().right(), dialog.width() / 2);
            EXPECT_GE(target.geometry().left(), dialog.width() / 2);
        });
}

TEST_F(ConfirmTest, TheFormIsLaidOutAsDesigned) {
    frmConfirm dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvo系统8.0基础资料引入引出----向导"));
    EXPECT_EQ(dialog.size(), QSize(417, 266));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowSystemMenuHint));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(dialog.font().pointSizeF(), 8.25);

    struct Place {
        const char* name;
        QRect pixels;  // twips / 15
    };
    for (const Place& p : {Place{"Image1(0)", {33, 13, 27, 35}}, Place{"Image1(1)", {334, 13, 27, 35}},
                           Place{"aniDBCopy", {74, 10, 248, 44}}, Place{"pbTransfer", {7, 90, 402, 12}},
                           Place{"lvTransReport", {6, 107, 404, 94}}, Place{"lblRunState", {6, 205, 404, 13}},
                           Place{"lblRunFiles", {6, 219, 404, 13}}, Place{"cmdReport", {280, 237, 61, 25}},
                           Place{"cmdOK", {348, 237, 61, 25}}})
        EXPECT_EQ(control<QWidget>(dialog, p.name).geometry(), p.pixels) << p.name;
    for (const char* name : {"Image1(0)", "Image1(1)"}) EXPECT_FALSE(control<QLabel>(dialog, name).pixmap().isNull());
    for (const char* name : {"lblDBSou", "lblDBDes", "cmdOK"}) {
        EXPECT_EQ(control<QWidget>(dialog, name).font().family(), QStringLiteral("宋体")) << name;
        EXPECT_EQ(control<QWidget>(dialog, name).font().pointSizeF(), 9) << name;
    }
    auto& ok = control<QPushButton>(dialog, "cmdOK");
    EXPECT_EQ(ok.text(), QStringLiteral("确定"));
    EXPECT_TRUE(ok.isDefault());
    EXPECT_EQ(control<QTimer>(dialog, "tmTrans").interval(), 100);
    EXPECT_FALSE(control<QTimer>(dialog, "tmTrans").isActive());

    // Loaded: the labels keep their place, the target's right edge; the
    // columns are W/16, 9W/16 and W/2 of the list's width W = 404.
    runDialog(
        dialog, [] {},
        [&] {
            auto& source = control<QLabel>(dialog, "lblDBSou");
            auto& target = control<QLabel>(dialog, "lblDBDes");
            EXPECT_EQ(source.geometry().topLeft(), QPoint(11, 60));
            EXPECT_GE(source.width(), 66);
            EXPECT_EQ(target.geometry().top(), 61);
            EXPECT_EQ(target.geometry().right(), 316 + 78 - 1);
            EXPECT_LE(source.geometry().right(), target.geometry().left());
            auto& list = control<QTreeWidget>(dialog, "lvTransReport");
            EXPECT_EQ(list.headerItem()->text(0), QString());
            EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("基础资料名称"));
            EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("传输状态"));
            EXPECT_EQ(list.header()->sectionSize(0), 25);
            EXPECT_EQ(list.header()->sectionSize(1), 227);
            EXPECT_EQ(list.header()->sectionSize(2), 202);
        });
}

}  // namespace
}  // namespace orvo::test

#include "frm_confirm_test.moc"
