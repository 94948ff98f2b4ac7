// Step 5, the summary: the run settings copied on entry, and the report
// file byte for byte in the ANSI code page, its text box and the selection
// copied from the catalogue grid.
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <clocale>
#include <fstream>
#include <iterator>
#include <string>

#include "core/orvo_bie.h"
#include "core/text_file.h"
#include "tests/wizard/connected_wizard.h"

namespace orvo::test {
namespace {

// Reads the whole file as raw bytes with no newline translation. A file that cannot be opened
// yields an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Removes only the first occurrence. A line that is absent leaves the text unchanged.
std::string withoutLine(std::string text, const std::string& line) {
    const std::size_t at = text.find(line);
    if (at != std::string::npos) text.erase(at, line.size());
    return text;
}

class SummaryStep : public ConnectedWizardTest {
protected:
    void SetUp() override {
        ConnectedWizardTest::SetUp();
        // The report is written in the code page of the locale: GBK here.
        previous_ = std::setlocale(LC_CTYPE, nullptr);
        // ASSERT ends the test here when the GBK locale is not installed, rather than comparing
        // against the wrong code page.
        ASSERT_NE(std::setlocale(LC_CTYPE, "zh_CN.gbk"), nullptr);
    }
    void TearDown() override {
        // The saved locale is restored before the base teardown, so later tests run under the
        // locale they started with.
        std::setlocale(LC_CTYPE, previous_.c_str());
        ConnectedWizardTest::TearDown();
    }

    // A wizard on step 4 whose connection boxes hold fixed texts, its grid
    // filled from the default catalogue, rows 1, 3 and 9 ticked by the user:
    // 9 needs 8, which the propagation ticks on the way to step 5.
    std::unique_ptr<frmWizard> onCatalogueStep() {
        auto form = openWith("8.0", "8.0", "0");
        // Fixed edit texts keep the report's connection lines independent of the sandbox server's
        // name, so a single golden file can match.
        const char* texts[2][3] = {{"SQL Server", "ORVO01", "OrvoSource"}, {"SQL Server", "ORVO02\\DATA", "SqlNew"}};
        for (int side = 0; side < 2; ++side) {
            control<QComboBox>(*form, wizard::arrayName("cbDbType", side))->setEditText(texts[side][0]);
            control<QComboBox>(*form, wizard::arrayName("cbServer", side))->setEditText(texts[side][1]);
            control<QComboBox>(*form, wizard::arrayName("cbDatabase", side))->setEditText(texts[side][2]);
        }
        press(*form, 3);
        EXPECT_EQ(form->state().CurrentStep, 4);
        grid_ = control<QTableWidget>(*form, "vaOrvoBase");
        // Row 9 is ticked next, so the grid must have at least nine rows.
        EXPECT_GE(grid_->rowCount(), 9);
        for (int row : {1, 3, 9}) tick(row, true);
        return form;
    }

    // Catalogue rows are numbered from 1 and grid rows from 0. Column 0 holds the tick.
    void tick(int row, bool ticked) { grid_->item(row - 1, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked); }

    static std::filesystem::path reportPath() { return OrvoBIE::shared().AppFolder + "OrvoReport~.tmp"; }
    static std::string golden() { return fileBytes(sourcePath("tests/wizard/golden/summary_report.txt")); }
    // The first argument is the target code set. The UTF-8 literal becomes GBK bytes that can be
    // searched for in the golden file.
    static std::string goldenLine(const char* line) { return CodeSetConverter("GBK", "UTF-8").convert(line); }

    static std::vector<int> selected() {
        std::vector<int> rows;
        for (int row = 1; row <= OrvoBIE::shared().BaseItems.count(); ++row)
            if (OrvoBIE::shared().BaseItems(row).Selected) rows.push_back(row);
        return rows;
    }

    // The text box shows the file, line for line.
    static void expectShown(const frmWizard& form, const std::string& bytes) {
        // The GBK bytes are turned into UTF-8 for QString, and CRLF into LF, because toPlainText
        // separates lines with LF.
        QString text = QString::fromStdString(CodeSetConverter("UTF-8", "GBK").convert(bytes));
        text.replace("\r\n", "\n");
        EXPECT_EQ(control<QTextEdit>(form, "txtSum")->toPlainText(), text);
    }

    QTableWidget* grid_ = nullptr;
    std::string previous_;
};

TEST_F(SummaryStep, ShowsItsControlsAsBuilt) {
    auto form = create();
    EXPECT_EQ(control<QLabel>(*form, "lblStep(5)")->text().toStdString(),
              "      在该向导的引导下，您已成功的选择了必要的有关参数，请在下列信息框查看一下有关信息，确认无误后， "
              "按“完成”键开始执行Orvo工业版基础资料的引入与引出！");
    EXPECT_FALSE(control<QLabel>(*form, "picWizard(1)")->pixmap().isNull());
    auto* sum = control<QTextEdit>(*form, "txtSum");
    EXPECT_EQ(sum->font().family().toStdString(), "宋体");
    EXPECT_EQ(sum->font().pointSize(), 9);
    EXPECT_EQ(sum->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(sum->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SummaryStep, WritesTheReportByteForByteAndCopiesTheSelection) {
    auto form = onCatalogueStep();
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 5);
    EXPECT_TRUE(nav(*form, 4)->isEnabled());
    EXPECT_EQ(fileBytes(reportPath()), golden());
    expectShown(*form, golden());
    // Row 8 was never ticked by hand; it appears because row 9 needs it.
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 8, 9}));

    // Back, untick row 3, Next: both the report and the selection follow.
    press(*form, 2);
    EXPECT_FALSE(nav(*form, 4)->isEnabled());
    tick(3, false);
    press(*form, 3);
    // Unticking row 3 drops exactly its one report line. Rows 1, 8 and 9 keep their lines
    // unchanged.
    const std::string without3 = withoutLine(golden(), goldenLine("(3).仓库资料\r\n"));
    EXPECT_EQ(fileBytes(reportPath()), without3);
    expectShown(*form, without3);
    EXPECT_EQ(selected(), (std::vector<int>{1, 8, 9}));
}

TEST_F(SummaryStep, NoTickedRowEndsTheReportWithItsHeader) {
    auto form = onCatalogueStep();
    for (int row : {1, 3, 9}) tick(row, false);
    press(*form, 3);
    // The header, then the mode and what it deletes.
    std::string report = golden();
    // Both offsets lie in the GBK golden text. Erasing from the first item line up to the CRLF
    // before the mode heading leaves the header directly followed by the mode section.
    const std::size_t items = report.find(goldenLine("(1).")), mode = report.find(goldenLine("\r\n数据传输方式："));
    report.erase(items, mode - items);
    EXPECT_EQ(fileBytes(reportPath()), report);
    EXPECT_TRUE(selected().empty());
}

TEST_F(SummaryStep, AReportThatCannotBeWrittenStillCopiesTheSelection) {
    auto form = onCatalogueStep();
    // The folder does not exist, so the report cannot be created. Entry must still reach step 5
    // with no message box, an empty text box and Finish enabled.
    OrvoBIE::shared().AppFolder = (home.path() / "missing" / "").string();
    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 5);
    EXPECT_TRUE(control<QTextEdit>(*form, "txtSum")->toPlainText().isEmpty());
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 8, 9}));
    EXPECT_TRUE(nav(*form, 4)->isEnabled());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SummaryStep, EntryCopiesTheRunSettingsAndTheDatabaseFile) {
    auto form = onCatalogueStep();
    struct Case {
        Qt::CheckState states[3];
        bool showHelp, showErr, saveDbFill;
    };
    const Case cases[] = {
        {{Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}, true, false, true},
        {{Qt::Unchecked, Qt::Checked, Qt::Unchecked}, false, true, false},
    };
    for (const Case& c : cases) {
        for (int index = 0; index < 3; ++index)
            control<QCheckBox>(*form, wizard::arrayName("ckSetInfo", index))->setCheckState(c.states[index]);
        // The leading space is part of the expected path, which shows that the text is copied
        // untrimmed.
        control<QLineEdit>(*form, "txtDBFile")->setText(" /tmp/Orvo Archive.Sql");
        // PartiallyChecked counts as set: in the first case the third box gives SaveDBFill true.
        // Back is pressed after each case so that Next re-enters step 5.
        press(*form, 3);
        const TransferOptions& options = OrvoBIE::shared().Options;
        EXPECT_EQ(options.ShowHelp, c.showHelp);
        EXPECT_EQ(options.ShowErr, c.showErr);
        EXPECT_EQ(options.SaveDBFill, c.saveDbFill);
        EXPECT_EQ(OrvoBIE::shared().DbFilePath, " /tmp/Orvo Archive.Sql");
        press(*form, 2);
    }
}

// The row group size has no control: it comes from the settings, and a
// missing or wrong value leaves the default.
TEST_F(SummaryStep, EntryReadsTheRowGroupSizeFromTheSettings) {
    // The first case stores nothing. Surrounding spaces are accepted, while 0 and non-numeric text
    // fall back to the default.
    auto form = onCatalogueStep();
    const std::pair<const char*, int> cases[] = {
        {nullptr, kDefaultRowsPerBatch}, {"1", 1}, {" 500 ", 500}, {"0", kDefaultRowsPerBatch},
        {"many", kDefaultRowsPerBatch},
    };
    for (const auto& [value, rows] : cases) {
        if (value != nullptr) store("RowsPerBatch", QString::fromUtf8(value));
        // The sentinel -7 proves that each entry to step 5 writes RowsPerBatch instead of keeping
        // the earlier value.
        OrvoBIE::shared().Options.RowsPerBatch = -7;
        press(*form, 3);
        EXPECT_EQ(OrvoBIE::shared().Options.RowsPerBatch, rows) << (value ? value : "none");
        press(*form, 2);
    }
}

}  // namespace
}  // namespace orvo::test
