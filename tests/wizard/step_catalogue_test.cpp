// Step 4: the grid filled from the sample account set's catalogue, the
// select boxes, the deferred propagation of ticks to prerequisites, a Next
// pressed while it is pending, the run settings and the database file.
#include <QApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "tests/core/scoped_locale.h"
#include "tests/support/account_sets.h"
#include "tests/wizard/wizard_fixture.h"
#include "wizard/book_icons.h"

namespace orvo::test {
namespace {

constexpr const char* kDatabase = "OrvoStep4";

class CatalogueStep : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.GBK missing";
        static const bool loaded = (loadAccountSet(sharedSandbox(), kDatabase, AccountSet::Source), true);
        (void)loaded;
        // Each test installs the default catalogue afresh.
        OdbcConnection(sharedSandbox().connectionString(kDatabase)).run("DROP TABLE t_SysBaseImpExp");
        form = open();
        DbConnectInfo& source = OrvoBIE::shared().SourceInfo;
        source.Server = "127.0.0.1," + std::to_string(sharedSandbox().port());
        source.Database = kDatabase;
        source.User = "sa";
        source.Password = sharedSandbox().password();
        OpenSourceConnection(source.Server, source.Database, source.User, source.Password);
        ASSERT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    }

    // Next from step 3: step 4 prepared, then shown. The question before
    // the catalogue is installed, answered Yes, is no concern of the tests
    // that enter this way.
    void enterStep4() {
        form->EnterStep(4);
        form->ShowStep(4);
        if (!boxes.boxes().empty() && boxes.boxes()[0].text.find("t_SysBaseImpExp") != std::string::npos) boxes.clear();
    }
    // The first column of SQL's rows in the source.
    static std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        for (const auto& row : OdbcConnection(sharedSandbox().connectionString(kDatabase)).query(sql))
            values.push_back(row[0].value_or("NULL"));
        return values;
    }
    static std::vector<std::string> catalogueTables() {
        return column("SELECT name FROM sysobjects WHERE name = 't_SysBaseImpExp'");
    }

    QTableWidget* grid() const { return control<QTableWidget>(*form, "vaOrvoBase"); }
    QTimer* timer() const { return control<QTimer>(*form, "tmWizard"); }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(*form, name); }
    // A click on the indicator of the check box NAME.
    void tick(const char* name) const {
        QCheckBox* target = box(name);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
    }

    // A user's click on the check box of ROW (from 1), by the keyboard.
    void click(int row) const {
        QTableWidget* table = grid();
        table->setFocus();
        table->setCurrentCell(row - 1, 0);
        QTest::keyClick(table, Qt::Key_Space);
    }
    // Clicks ROWS, then lets the one propagation run they start finish.
    void clickAndRun(const std::vector<int>& rows) const {
        for (int row : rows) click(row);
        EXPECT_TRUE(timer()->isActive());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer()->isActive(); }, 10000));
    }

    std::set<int> ticked() const {
        std::set<int> rows;
        for (int row = 0; row < grid()->rowCount(); ++row)
            if (grid()->item(row, 0)->checkState() == Qt::Checked) rows.insert(row + 1);
        return rows;
    }
    static std::set<int> required() {
        std::set<int> rows;
        const BaseItemArray& items = OrvoBIE::shared().BaseItems;
        for (int i = 1; i <= items.count(); ++i)
            if (items(i).Required) rows.insert(i);
        return rows;
    }
    // The state picture of ROW: 101, 102, or 0 for none.
    int picture(int row) const {
        const QTableWidgetItem* cell = grid()->item(row - 1, 1);
        return cell->icon().isNull() ? 0 : cell->data(Qt::UserRole).toInt();
    }
    QString text(int row, int column) const { return grid()->item(row - 1, column - 1)->text(); }

    ScopedLocale locale{"zh_CN.GBK"};
    std::unique_ptr<frmWizard> form;
};

TEST_F(CatalogueStep, PanelControlsCaptionsAndInitialStates) {
    EXPECT_EQ(control<QLabel>(*form, "lblStep(11)")->text().toStdString(), "基础资料对象选择：");
    EXPECT_TRUE(control<QLabel>(*form, "lblStep(11)")->font().bold());
    EXPECT_EQ(control<QLabel>(*form, "lblStep(7)")->text().toStdString(),
              "请选择需要引入引出的基础资料对象，并设置有关操作参数");
    auto* tabs = control<QTabWidget>(*form, "sstOrvoBase");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "通常");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "设置");
    EXPECT_EQ(tabs->currentIndex(), 0);
    const std::vector<std::pair<const char*, std::string>> selectBoxes = {
        {"ckAllBase", "所有基础资料"}, {"ckSysBase", "Orvo工业版系统基础资料"}, {"ckUserBase", "用户自定义的基础资料"}};
    for (const auto& [name, caption] : selectBoxes) {
        EXPECT_EQ(box(name)->text().toStdString(), caption);
        EXPECT_FALSE(box(name)->isChecked());
    }
    EXPECT_EQ(control<QLabel>(*form, "lblDBFile")->text().toStdString(), "数据库文件：");
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(grid()->columnCount(), 5);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(timer()->interval(), 300);
}

TEST_F(CatalogueStep, EnteringFillsTheGridFromTheInstalledCatalogue) {
    enterStep4();
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(grid()->rowCount(), 17);
    const BaseItemArray& items = OrvoBIE::shared().BaseItems;
    ASSERT_EQ(items.count(), 17);
    EXPECT_EQ(text(1, 3).toStdString(), "供应商资料");
    EXPECT_EQ(text(4, 3).toStdString(), "物料资料 ");  // as stored, trailing blank kept
    EXPECT_EQ(text(17, 3).toStdString(), "折扣资料");
    // A name's tip names the item's tables.
    EXPECT_EQ(grid()->item(0, 2)->toolTip().toStdString(), "数据表：t_Supplier、t_Item");
    EXPECT_EQ(grid()->item(4, 2)->toolTip().toStdString(), "数据表：ICBOM、ICBOMChild,ICBOMCircle,ICBOMGroup");
    for (int row = 1; row <= 17; ++row) {
        EXPECT_EQ(text(row, 4).toStdString(), "Orvo系统资料") << row;
        EXPECT_EQ(text(row, 5).toStdString(), "1") << row;
        EXPECT_EQ(grid()->item(row - 1, 0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(picture(row), 0);
        for (int column : {3, 4}) EXPECT_FALSE(grid()->item(row - 1, column - 1)->flags().testFlag(Qt::ItemIsEditable));
        EXPECT_TRUE(grid()->item(row - 1, 0)->flags().testFlag(Qt::ItemIsUserCheckable));
        EXPECT_FALSE(items(row).Selected || items(row).Required || items(row).Propagated);
    }
    EXPECT_TRUE(grid()->isColumnHidden(4));
    EXPECT_EQ(items(4).FBaseNeed, "8,9");
    const std::string folder = OrvoBIE::shared().AppFolder;
    EXPECT_EQ(control<QLineEdit>(*form, "txtDBFile")->text().toStdString(), folder + "OrvoBaseIE.Sql");
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, "");
    EXPECT_TRUE(OrvoBIE::shared().SourceConn->State() == db::adStateOpen);
}

// A second entry rewrites columns 3 to 5 and leaves ticks and pictures
// where they were; the ticked rows become the selection.
TEST_F(CatalogueStep, ReenteringKeepsTicksAndShowsAUserDefinedRow) {
    enterStep4();
    clickAndRun({4});
    OdbcConnection(sharedSandbox().connectionString(kDatabase))
        .query(
            "INSERT INTO t_SysBaseImpExp VALUES (18, '运输单位资料', 't_TransPort ', ' ', ' ', ' ', ' ', ' ', "
            "' ', ' ', ' ', 0)");
    enterStep4();
    ASSERT_EQ(grid()->rowCount(), 18);
    EXPECT_EQ(text(18, 3).toStdString(), "运输单位资料");
    EXPECT_EQ(text(18, 4).toStdString(), "用户自定义资料");
    EXPECT_EQ(text(18, 5).toStdString(), "0");
    EXPECT_EQ(ticked(), (std::set<int>{4, 8, 9}));
    EXPECT_EQ(picture(4), wizard::kOpenBookIcon);
    // The ticked rows are the choice now, and hold what they need again.
    EXPECT_EQ(required(), (std::set<int>{8, 9}));
    for (int row : {4, 8, 9}) EXPECT_TRUE(OrvoBIE::shared().BaseItems(row).Selected) << row;
    // Unticking 4 leaves its prerequisites, chosen themselves now.
    clickAndRun({4});
    EXPECT_EQ(ticked(), (std::set<int>{8, 9}));
    EXPECT_EQ(picture(4), wizard::kClosedBookIcon);
}

// The grid shows the selection model's runs (its whole table of cases is
// in the model's own test): a chain of prerequisites, a Required row
// unticked and ticked again, a shared prerequisite kept.
struct Clicks {
    const char* name;
    std::vector<std::vector<int>> runs;  // the rows clicked before each propagation run
    std::set<int> ticked;
    std::set<int> required;
};

// Parameters print as their case names in the test listings.
void PrintTo(const Clicks& c, std::ostream* out) { *out << c.name; }

// Default catalogue: 4 needs "8,9", 5 "4", 6 "9", 9 "8", 14 "1,4,10".
const Clicks kPropagation[] = {
    {"Tick5TicksTheWholeChain", {{5}}, {4, 5, 8, 9}, {4, 8, 9}},
    {"Untick8WhileFourStaysIsTickedAgain", {{4}, {8}}, {4, 8, 9}, {8, 9}},
    {"Untick5UnticksTheChain", {{5}, {5}}, {}, {}},
    {"SharedPrerequisiteUntick4Tick6", {{4}, {6, 4}}, {6, 8, 9}, {8, 9}},
};

class Propagation : public CatalogueStep, public ::testing::WithParamInterface<Clicks> {};

TEST_P(Propagation, TicksAndRequiredAfterTheRuns) {
    enterStep4();
    for (const std::vector<int>& run : GetParam().runs) clickAndRun(run);
    EXPECT_EQ(ticked(), GetParam().ticked);
    EXPECT_EQ(required(), GetParam().required);
    for (int row = 1; row <= grid()->rowCount(); ++row) {
        EXPECT_EQ(grid()->item(row - 1, 0)->toolTip().isEmpty(), !GetParam().required.contains(row)) << row;
        EXPECT_EQ(text(row, 2).isEmpty(), !GetParam().required.contains(row)) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultCatalogue, Propagation, ::testing::ValuesIn(kPropagation),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueStep, AClickSetsPictureAndSelectedAndDefersTheRun) {
    enterStep4();
    click(4);
    const BaseItemArray& items = OrvoBIE::shared().BaseItems;
    EXPECT_TRUE(items(4).Selected);
    EXPECT_EQ(picture(4), wizard::kOpenBookIcon);
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(ticked(), (std::set<int>{4}));  // nothing propagated inside the click
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer()->isActive(); }, 10000));
    EXPECT_EQ(ticked(), (std::set<int>{4, 8, 9}));
    EXPECT_TRUE(items(4).Propagated);
    // A click on a Required row changes its flag but not its picture.
    clickAndRun({8});
    EXPECT_FALSE(items(8).Selected);
    EXPECT_EQ(picture(8), 0);
    EXPECT_EQ(ticked(), (std::set<int>{4, 8, 9}));
    clickAndRun({4});
    EXPECT_EQ(picture(4), wizard::kClosedBookIcon);
    EXPECT_FALSE(items(4).Propagated);
}

// A prerequisite's row says which chosen item holds it; unticking it while
// that item stays chosen tells the user so, once, and the tick comes back.
TEST_F(CatalogueStep, APrerequisiteSaysWhichItemNeedsIt) {
    enterStep4();
    const BaseItemArray& items = OrvoBIE::shared().BaseItems;
    const auto name = [&](int row) { return QString::fromStdString(items(row).FName).trimmed().toStdString(); };
    clickAndRun({5});
    EXPECT_EQ(text(4, 2).toStdString(), "为 " + name(5) + " 所需");
    EXPECT_EQ(text(8, 2).toStdString(), "为 " + name(4) + " 所需");
    EXPECT_TRUE(text(5, 2).isEmpty());
    EXPECT_TRUE(boxes.boxes().empty());

    clickAndRun({8});
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "“" + name(8) + "”为已选的“" + name(4) +
                                         "”所需，将随之保持选中。\r\n如不需要它，请先取消“" + name(4) + "”。");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::OkOnly + ui::style::Information);
    EXPECT_EQ(ticked(), (std::set<int>{4, 5, 8, 9}));

    // Ticking a row or unticking one nothing holds asks nothing.
    clickAndRun({5});
    clickAndRun({12});
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(text(8, 2).isEmpty());
}

// The source is written only with the user's consent: declined, the step
// has no items, the source no catalogue, and Next says why and stays;
// agreed on the next entry, the default catalogue is there.
TEST_F(CatalogueStep, InstallingTheCatalogueAsksAndARefusalLeavesTheSourceAlone) {
    const std::string server = "127.0.0.1," + std::to_string(sharedSandbox().port());
    boxes.queue(ui::Answer::No);
    form->EnterStep(4);
    form->ShowStep(4);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "源服务器[" + server + "]上的数据库[" + std::string(kDatabase) +
                                         "]中还没有基础资料目录表 t_SysBaseImpExp。\r\n"
                                         "向导将在该数据库中建立此表，并写入默认的基础资料目录。\r\n"
                                         "\r\n要现在写入源数据库吗？");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::YesNo + ui::style::Question);
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(OrvoBIE::shared().BaseItems.count(), 0);
    EXPECT_TRUE(catalogueTables().empty());

    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 4);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_NE(boxes.boxes()[1].text.find("没有可选的基础资料"), std::string::npos) << boxes.boxes()[1].text;

    boxes.queue(ui::Answer::Yes);
    form->EnterStep(4);
    EXPECT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(grid()->rowCount(), 17);
    EXPECT_EQ(catalogueTables().size(), 1u);
    EXPECT_FALSE(form->LeaveStep());
}

// An older catalogue is replaced only after the question has named its
// rows.
TEST_F(CatalogueStep, ReplacingAnOlderCatalogueNamesItsRows) {
    OdbcConnection source(sharedSandbox().connectionString(kDatabase));
    source.query(
        "CREATE TABLE t_SysBaseImpExp (FInterID int NOT NULL, FName varchar(80) NOT NULL, "
        "FMaster varchar(80) NOT NULL, FSysFlag int)");
    source.query(
        "INSERT INTO t_SysBaseImpExp VALUES (1, '旧客户', 't_Old', 0) "
        "INSERT INTO t_SysBaseImpExp VALUES (7, '旧仓库', 't_OldStock', 0)");
    boxes.queue(ui::Answer::No);
    form->EnterStep(4);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(
        boxes.boxes()[0].text.find("以下项目将被替换：\r\n    1 旧客户\r\n    7 旧仓库\r\n\r\n要现在写入源数据库吗？"),
        std::string::npos)
        << boxes.boxes()[0].text;
    EXPECT_EQ(column("SELECT FMaster FROM t_SysBaseImpExp ORDER BY FInterID"),
              (std::vector<std::string>{"t_Old", "t_OldStock"}));
}

// The fault mended: Next within 300 ms of a click used to leave the run for
// after the summary had read the grid.
TEST_F(CatalogueStep, NextWhileTheRunIsPendingFinishesItFirst) {
    enterStep4();
    click(14);
    ASSERT_TRUE(timer()->isActive());
    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 5);
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(ticked(), (std::set<int>{1, 4, 8, 9, 10, 14}));
    EXPECT_EQ(required(), (std::set<int>{1, 4, 8, 9, 10}));
}

// The select boxes choose rows as the user does (without pictures), and a
// propagation run follows, so that a row they tick brings what it needs.
TEST_F(CatalogueStep, SelectBoxesChooseRowsAndTheRunFollows) {
    enterStep4();
    OdbcConnection(sharedSandbox().connectionString(kDatabase))
        .query(
            "INSERT INTO t_SysBaseImpExp VALUES (18, '运输单位资料', 't_TransPort ', ' ', ' ', ' ', ' ', ' ', "
            "' ', ' ', '5', 0)");
    enterStep4();
    std::set<int> system, all;
    for (int row = 1; row <= 17; ++row) system.insert(row);
    all = system;
    all.insert(18);
    const auto settle = [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !timer()->isActive(); }, 10000)); };

    tick("ckUserBase");
    EXPECT_EQ(ticked(), (std::set<int>{18}));
    EXPECT_TRUE(timer()->isActive());
    settle();
    EXPECT_EQ(ticked(), (std::set<int>{4, 5, 8, 9, 18}));
    tick("ckUserBase");
    settle();
    EXPECT_TRUE(ticked().empty());
    tick("ckSysBase");
    settle();
    EXPECT_EQ(ticked(), system);
    tick("ckSysBase");
    settle();
    EXPECT_TRUE(ticked().empty());

    tick("ckAllBase");
    EXPECT_TRUE(box("ckSysBase")->isChecked());
    EXPECT_TRUE(box("ckUserBase")->isChecked());
    EXPECT_EQ(ticked(), all);
    settle();
    for (const BaseItemInfo& item : OrvoBIE::shared().BaseItems) EXPECT_TRUE(item.Selected);
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(picture(row), 0);

    // Unticking all clears the choice: nothing stays required.
    tick("ckAllBase");
    settle();
    EXPECT_TRUE(ticked().empty());
    EXPECT_TRUE(required().empty());
}

TEST_F(CatalogueStep, RunSettingsFromTheStoreAndTheFileControlsFollowTheLastBox) {
    store("ShowHelp", "x");
    store("ShowErr", "0");
    store("SaveDBFill", "0");
    enterStep4();
    EXPECT_TRUE(box("ckSetInfo(0)")->isChecked());  // not a number: unchanged
    EXPECT_FALSE(box("ckSetInfo(1)")->isChecked());
    EXPECT_FALSE(box("ckSetInfo(2)")->isChecked());
    const char* fileControls[] = {"lblDBFile", "txtDBFile", "cmdOpenDBFile"};
    for (const char* name : fileControls) EXPECT_FALSE(control<QWidget>(*form, name)->isEnabled()) << name;
    control<QTabWidget>(*form, "sstOrvoBase")->setCurrentIndex(1);
    tick("ckSetInfo(2)");
    for (const char* name : fileControls) EXPECT_TRUE(control<QWidget>(*form, name)->isEnabled()) << name;
    tick("ckSetInfo(2)");
    for (const char* name : fileControls) EXPECT_FALSE(control<QWidget>(*form, name)->isEnabled()) << name;
}

// The file picked is one to write: the dialog is a save dialog, preset to
// the box's name, and leaves the question of replacing to the step.
TEST_F(CatalogueStep, TheFileDialogIsASaveDialog) {
    enterStep4();
    control<QTabWidget>(*form, "sstOrvoBase")->setCurrentIndex(1);
    const QString preset = control<QLineEdit>(*form, "txtDBFile")->text();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = form->findChild<QFileDialog*>("cdlgOpenFile");
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->selectedFiles().value(0), preset);
        dialog->reject();
    });
    QTest::mouseClick(control<QPushButton>(*form, "cmdOpenDBFile"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(control<QLineEdit>(*form, "txtDBFile")->text(), preset);
}

TEST_F(CatalogueStep, FileDialogAndValidationSetDbFilePath) {
    enterStep4();
    control<QTabWidget>(*form, "sstOrvoBase")->setCurrentIndex(1);
    auto* text = control<QLineEdit>(*form, "txtDBFile");
    const QString preset = text->text();
    std::vector<std::pair<QString, QString>> shown;
    QString answer = "/data/archive.Sql";
    form->catalogueStep().openFileDialog = [&](const QString& fileName, const QString& filter) {
        shown.emplace_back(fileName, filter);
        return answer;
    };
    auto* button = control<QPushButton>(*form, "cmdOpenDBFile");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, preset);
    EXPECT_EQ(shown[0].second.toStdString(), "MS SQL7.0 文件(*.Sql);;所有文件(*.*)");
    EXPECT_EQ(text->text(), answer);
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, "/data/archive.Sql");

    // Cancelled: the dialog gives back the preset name.
    text->setText("/data/other.Sql");
    answer = "/data/other.Sql";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, "/data/other.Sql");

    // Leaving the box takes its text untrimmed.
    text->setText("  /data/with blanks.Sql ");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(text, &leave);
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, "  /data/with blanks.Sql ");
}

// An existing file chosen as the database file is taken only when the user
// agrees to replace it; a new one, or the box's own name, without asking.
TEST_F(CatalogueStep, AnExistingFileIsTakenOnlyWhenTheUserAgreesToReplaceIt) {
    enterStep4();
    control<QTabWidget>(*form, "sstOrvoBase")->setCurrentIndex(1);
    auto* text = control<QLineEdit>(*form, "txtDBFile");
    const QString preset = text->text();
    const std::string existing = (home.path() / "existing.Sql").string();
    writeTextFile(existing, "kept");
    QString answer = QString::fromStdString(existing);
    form->catalogueStep().openFileDialog = [&](const QString&, const QString&) { return answer; };
    auto* button = control<QPushButton>(*form, "cmdOpenDBFile");

    boxes.queue(ui::Answer::No);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "文件“" + existing + "”已经存在，传输开始时将被删除并重新写入。\r\n要替换它吗？");
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::YesNo + ui::style::Exclamation);
    EXPECT_EQ(text->text(), preset);
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, preset.toStdString());

    boxes.queue(ui::Answer::Yes);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(text->text().toStdString(), existing);
    EXPECT_EQ(OrvoBIE::shared().DbFilePath, existing);

    QTest::mouseClick(button, Qt::LeftButton);  // the box's own name again
    answer = QString::fromStdString((home.path() / "new.Sql").string());
    QTest::mouseClick(button, Qt::LeftButton);  // a file that does not exist
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(text->text(), answer);
    EXPECT_EQ(readTextFile(existing), "kept");
}

// The catalogue cannot be opened: the failure is reported, and the grid
// and BaseItems keep what they had.
TEST_F(CatalogueStep, ACatalogueThatCannotBeOpenedLeavesTheGridAsItWas) {
    enterStep4();
    clickAndRun({4});
    OrvoBIE& shared = OrvoBIE::shared();
    shared.SourceConn->Close();
    shared.SourceInfo.Database = "NoSuchDatabase";
    boxes.clear();
    enterStep4();
    ASSERT_FALSE(boxes.boxes().empty());
    const auto& last = boxes.boxes().back();
    EXPECT_EQ(last.title, "Brenmar提示：");
    EXPECT_EQ(last.style, ui::style::Information);
    EXPECT_NE(last.text.find("对象变量或 With 块变量未设置"), std::string::npos) << last.text;
    EXPECT_EQ(grid()->rowCount(), 17);
    EXPECT_EQ(ticked(), (std::set<int>{4, 8, 9}));
    EXPECT_EQ(required(), (std::set<int>{8, 9}));
}

}  // namespace
}  // namespace orvo::test
