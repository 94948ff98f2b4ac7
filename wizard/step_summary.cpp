// Step 5, the summary: the panel, what entering the step does, and the
// summary written when the step comes into view.
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QLabel>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <optional>

#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/row_batches.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

namespace {

// The report's font: 宋体 9 in the GB character set.
QFont summaryFont(const QFont& base) {
    QFont font = base;
    font.setFamily(QString::fromUtf8(texts::kSummaryFont));
    font.setPointSize(9);
    return font;
}

constexpr int kSummaryTop = 98;

// BOX down to the panel's foot, its view ending where a line of its text
// ends above the horizontal scroll bar, so that no line shows cut in half.
// Measured on the text shown: the lines differ in height, as the glyphs of
// a Chinese line come from a taller fallback font.
void fitWholeLines(QTextEdit& box) {
    const int chrome = 2 * box.frameWidth() + box.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const qreal room = kPanelSize.height() - kSummaryTop - 6 - chrome;
    qreal view = 0;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        const qreal bottom = box.document()->documentLayout()->blockBoundingRect(block).bottom();
        if (bottom > room) break;
        view = bottom;
    }
    if (view > 0) box.resize(box.width(), chrome + static_cast<int>(std::ceil(view)));
}

}  // namespace

QWidget* frmWizard::buildSummaryPanel() {
    auto* panel = new QWidget(this);
    const int pictureWidth = addSidePicture(panel, 1);

    const int left = pictureWidth + 10;
    auto* intro = new QLabel(QString::fromUtf8(texts::kSummaryIntro), panel);
    intro->setObjectName(arrayName("lblStep", 5));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    intro->setFont(summaryFont(intro->font()));
    intro->setGeometry(left, 16, kPanelSize.width() - left - 16, 78);

    txtSum_ = new QTextEdit(panel);
    txtSum_->setObjectName(QStringLiteral("txtSum"));
    txtSum_->setAcceptRichText(false);
    txtSum_->setLineWrapMode(QTextEdit::NoWrap);
    txtSum_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSum_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSum_->setFont(summaryFont(txtSum_->font()));
    txtSum_->setGeometry(left, kSummaryTop, kPanelSize.width() - left - 16, kPanelSize.height() - kSummaryTop - 6);
    return panel;
}

// The run settings of step 4 into Options and DbFilePath, each on its own;
// a grayed box counts as ticked. The row group size comes from the
// settings alone.
void frmWizard::enterSummaryStep() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    bool* flags[3] = {&shared.Options.ShowHelp, &shared.Options.ShowErr, &shared.Options.SaveDBFill};
    for (int index = 0; index < 3; ++index) orvo::guarded([&] { *flags[index] = catalogue_->setInfoTicked(index); });
    orvo::guarded([&] { shared.DbFilePath = catalogue_->dbFile().toStdString(); });
    shared.Options.RowsPerBatch =
        orvo::ParseRowsPerBatch(settings_.read(keys::kRowsPerBatch, {}).trimmed().toStdString())
            .value_or(orvo::kDefaultRowsPerBatch);
    shared.Options.Proof = settings_.read(keys::kProof, {}).trimmed() != QStringLiteral("0");
}

// Copies the grid's ticks (the selection model's) into BaseItems (row i
// is entry i) and writes the report AppFolder + "OrvoReport~.tmp" in the
// ANSI code page, then shows what can be read back of it in txtSum. Every step goes on after a
// failure, and none is reported: a report that cannot be written loses its
// lines, the selection is still copied.
void frmWizard::WriteSummary() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    const std::filesystem::path path = shared.AppFolder + texts::kReportFile;
    std::optional<orvo::TextWriter> report;
    const auto line = [&](const std::string& text) {
        orvo::guarded([&] {
            if (report) report->WriteLine(text);
        });
    };
    orvo::guarded([&] { report.emplace(path, orvo::TextWriter::Mode::Write); });

    line({});
    line(texts::kReportSource);
    for (int side = 0; side < 2; ++side) {
        if (side == 1) {
            line({});
            line(texts::kReportTarget);
        }
        for (const std::string& text : connection_[side]->summaryLines()) line(text);
    }
    line({});
    line(texts::kReportItems);

    for (const auto& [row, name] : catalogue_->commitSelection())
        line("(" + std::to_string(row) + ")." + name.toStdString());
    // The mode last, saying which target rows it deletes.
    const orvo::TransferOptions& options = shared.Options;
    line({});
    line(std::string(texts::kReportMode) + (options.ReplaceMode  ? orvo::texts::kReplaceMode
                                            : options.AppendMode ? texts::kAppendMode
                                                                 : texts::kVerifyMode));
    line(options.ReplaceMode ? texts::kReplaceDoes : options.AppendMode ? texts::kAppendDoes : texts::kVerifyDoes);
    orvo::guarded([&] {
        if (report) report->Close();
    });
    report.reset();

    txtSum_->clear();
    // The box shows the file line for line, with Qt's own line ends.
    orvo::guarded([&] {
        txtSum_->setPlainText(
            QString::fromStdString(orvo::readTextFile(path)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
    fitWholeLines(*txtSum_);
}
