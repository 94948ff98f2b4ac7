#include "progress/frm_confirm.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/app_folder.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/shielded.h"
#include "core/ui/message_service.h"
#include "engine/outcome_text.h"
#include "engine/run_report.h"
#include "progress/texts.h"
#include "qtui/avi_animation.h"
#include "qtui/elided_label.h"
#include "qtui/form_services.h"
#include "qtui/small_images.h"
#include "qtui/wait_pointer.h"

using namespace orvo;

namespace {

namespace texts = orvo::progress::texts;

// Places and sizes of the designed form, in twips (15 to a pixel).
struct Twips {
    int left, top, width, height;
};
constexpr int kTwipsPerPixel = 15;
// The form as designed, grown by two lines under the list (where the run
// is, and where its files went) and the report's button beside OK.
constexpr Twips kForm{0, 0, 6255, 3990};
constexpr Twips kImage1[2]{{495, 195, 405, 525}, {5010, 195, 405, 525}};
constexpr Twips kAniDBCopy{1110, 150, 3720, 660};
constexpr Twips kLblDBSou{165, 900, 990, 180};
constexpr Twips kLblDBDes{4740, 915, 1170, 180};
constexpr Twips kPbTransfer{105, 1350, 6030, 180};
constexpr Twips kLvTransReport{90, 1605, 6060, 1410};
constexpr Twips kLblRunState{90, 3075, 6060, 195};
constexpr Twips kLblRunFiles{90, 3285, 6060, 195};
constexpr Twips kCmdReport{4200, 3555, 915, 375};
constexpr Twips kCmdOK{5220, 3555, 915, 375};
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kTimerMs = 100;
constexpr int kDesignedMaximum = 100;

int pixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
QRect pixels(const Twips& t) { return {pixels(t.left), pixels(t.top), pixels(t.width), pixels(t.height)}; }

QFont designedFont(const char* family, double points) {
    QFont chosen(QString::fromUtf8(family));
    chosen.setPointSizeF(points);
    return chosen;
}

template <class Widget>
Widget* named(Widget* widget, const char* name, const Twips& place) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(pixels(place));
    return widget;
}

// The two labels face each other, one line high at their designed tops:
// the source's from its left edge to the middle of the form, the target's
// from the middle to its right edge, with a gap between them. A text too
// long for its half is shortened in the middle; the tip shows it whole.
void placeInHalf(qtui::ElidedLabel& label, const Twips& designed) {
    constexpr int gap = 6;
    const QRect place = pixels(designed);
    const int middle = pixels(kForm.width) / 2;
    const bool rightAligned = (label.alignment() & Qt::AlignRight) != 0;
    const int left = rightAligned ? middle + gap / 2 : place.left();
    const int end = rightAligned ? place.right() + 1 : middle - gap / 2;
    label.setGeometry(left, place.top(), end - left, std::max(label.fontMetrics().height(), place.height()));
    label.setToolTip(label.text());
}

// Closes CONNECTION when it is open (a failure is passed over) and releases
// it.
void closeAndRelease(std::unique_ptr<db::Connection>& connection) {
    guarded([&] {
        if (isOpen(connection)) connection->Close();
    });
    connection.reset();
}

}  // namespace

frmConfirm::frmConfirm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      Image1_{named(new QLabel(this), "Image1(0)", kImage1[0]), named(new QLabel(this), "Image1(1)", kImage1[1])},
      aniDBCopy_(named(new qtui::AviAnimation(this), "aniDBCopy", kAniDBCopy)),
      lblDBSou_(named(new qtui::ElidedLabel(this), "lblDBSou", kLblDBSou)),
      lblDBDes_(named(new qtui::ElidedLabel(this), "lblDBDes", kLblDBDes)),
      pbTransfer_(named(new QProgressBar(this), "pbTransfer", kPbTransfer)),
      lvTransReport_(named(new QTreeWidget(this), "lvTransReport", kLvTransReport)),
      lblRunState_(named(new qtui::ElidedLabel(this), "lblRunState", kLblRunState)),
      lblRunFiles_(named(new qtui::ElidedLabel(this), "lblRunFiles", kLblRunFiles)),
      cmdReport_(named(new QPushButton(this), "cmdReport", kCmdReport)),
      cmdOK_(named(new QPushButton(this), "cmdOK", kCmdOK)),
      tmTrans_(new QTimer(this)),
      progress_(pbTransfer_),
      status_(lvTransReport_) {
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowTitle(QString::fromUtf8(texts::kCaption));
    setFixedSize(pixels(kForm).size());
    setFont(designedFont(texts::kFormFont, texts::kFormFontPoints));

    for (QLabel* image : Image1_) image->setPixmap(QPixmap::fromImage(qtui::databasePicture()));
    const QFont chinese = designedFont(texts::kChineseFont, texts::kChineseFontPoints);
    for (QLabel* label : {lblDBSou_, lblDBDes_, lblRunState_, lblRunFiles_}) {
        label->setFont(chinese);
        label->setAlignment(Qt::AlignTop | (label == lblDBDes_ ? Qt::AlignRight : Qt::AlignLeft));
    }
    pbTransfer_->setTextVisible(false);
    lvTransReport_->setRootIsDecorated(false);
    lvTransReport_->setItemsExpandable(false);
    lvTransReport_->setUniformRowHeights(true);
    // No row ever stays selected: a click selects nothing.
    lvTransReport_->setSelectionMode(QAbstractItemView::NoSelection);
    lvTransReport_->header()->setStretchLastSection(false);
    cmdReport_->setFont(chinese);
    cmdReport_->setText(QString::fromUtf8(texts::kOpenReport));
    connect(cmdReport_, &QPushButton::clicked, this, orvo::shielded([this] { openReport(); }));
    cmdOK_->setFont(chinese);
    cmdOK_->setText(QString::fromUtf8(texts::kOk));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    tmTrans_->setObjectName(QStringLiteral("tmTrans"));
    tmTrans_->setInterval(kTimerMs);
    connect(tmTrans_, &QTimer::timeout, this, orvo::shielded([this] { tmTransTimer(); }));
}

frmConfirm::~frmConfirm() {
    if (state_ != State::Closed && state_ != State::Running) unload();
}

void frmConfirm::showEvent(QShowEvent* event) {
    if (state_ == State::Closed) runShielded([&] { load(); });
    QDialog::showEvent(event);
}

void frmConfirm::done(int result) {
    if (state_ == State::Loading || state_ == State::Running) return;
    if (state_ == State::Finished) unload();
    QDialog::done(result);
}

// The controls as the form was designed, before a load changes them.
void frmConfirm::designControls() {
    lblDBSou_->setText(QString::fromUtf8(texts::kSourceLabel));
    lblDBDes_->setText(QString::fromUtf8(texts::kTargetLabel));
    placeInHalf(*lblDBSou_, kLblDBSou);
    placeInHalf(*lblDBDes_, kLblDBDes);
    lvTransReport_->clear();
    lvTransReport_->setSelectionMode(QAbstractItemView::NoSelection);
    for (qtui::ElidedLabel* label : {lblRunState_, lblRunFiles_}) {
        label->setText(QString());
        label->setToolTip(QString());
    }
    cmdReport_->setEnabled(false);
    reportPath_.clear();
    progress_.setMaximum(kDesignedMaximum);
    progress_.setValue(0);
    cmdOK_->setEnabled(true);
    aniDBCopy_->close();
    qtui::restorePointer(*this);
}

// Load: centred on the screen, the clip opened and playing (a clip that
// cannot be opened leaves the animation empty), then PrepareTransfer.
void frmConfirm::load() {
    designControls();
    if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
    aniDBCopy_->setAutoPlay(true);
    aniDBCopy_->open(QString::fromStdString(OrvoBIE::shared().ResourceFolder + texts::kClipFile));
    PrepareTransfer();
    state_ = State::Loading;
}

// Readies the run in its fixed order. Every step goes on when it fails: a
// file that cannot be deleted stays, a connection that does not open has
// been reported (ErrorFlag -1) and the run starts all the same.
void frmConfirm::PrepareTransfer() {
    OrvoBIE& state = OrvoBIE::shared();
    qtui::showWaitPointer(*this);
    cmdOK_->setEnabled(false);
    guarded([&] { engine_ = std::make_unique<OrvoBIEAction>(); });
    deleteRunFiles();
    lblDBSou_->setText(lblDBSou_->text() +
                       QString::fromStdString("[" + state.SourceInfo.Server + "]" + state.SourceInfo.Database));
    placeInHalf(*lblDBSou_, kLblDBSou);
    lblDBDes_->setText(lblDBDes_->text() +
                       QString::fromStdString("[" + state.TargetInfo.Server + "]" + state.TargetInfo.Database));
    placeInHalf(*lblDBDes_, kLblDBDes);

    lvTransReport_->setHeaderLabels(
        {QString(), QString::fromUtf8(texts::kNameColumn), QString::fromUtf8(texts::kStateColumn)});
    const double width = lvTransReport_->width();
    const double columns[] = {width / 16, width * 9 / 16, width * 6 / 12};
    for (int i = 0; i < 3; ++i) lvTransReport_->header()->resizeSection(i, static_cast<int>(std::lround(columns[i])));
    lvTransReport_->setIconSize(QSize(qtui::kSmallImageSize, qtui::kSmallImageSize));

    guarded([&] {
        qtui::ScopedFormServices services;
        reopenSourceConnection();
        reopenTargetConnection();
    });
    tmTrans_->start();
}

// The timer's first tick, with the dialog on screen: the one run of this
// load. Ticks that come while the engine yields to the event loop find the
// run under way and do nothing.
void frmConfirm::tmTransTimer() {
    if (state_ != State::Loading) return;
    state_ = State::Running;
    if (engine_) {
        // The bar counts the rows of the whole run, through the observer:
        // the engine's own per-item counting would start it again for
        // every item.
        engine_->lvOrvoBase(&status_);
        engine_->observe(this);
        qtui::ScopedFormServices services;
        // The run must reach its end below whatever it throws, or the form
        // could never be closed.
        runShielded([&] { guarded([&] { engine_->StartTransfering(); }); });
    }
    tmTrans_->stop();
    aniDBCopy_->setAutoPlay(false);
    qtui::restorePointer(*this);
    cmdOK_->setEnabled(true);
    state_ = State::Finished;
}

void frmConfirm::runStarted(int items, std::int64_t sourceRows) {
    items_ = items;
    runRows_ = sourceRows;
    rowsBefore_ = itemRows_ = itemDone_ = 0;
    runStart_ = std::chrono::steady_clock::now();
    showRunState(true);
}

void frmConfirm::itemStarted(int position, const std::string&) {
    position_ = position;
    itemRows_ = itemDone_ = 0;
    showRunState(true);
}

void frmConfirm::itemScripted(std::int64_t rows) {
    itemRows_ = rows;
    // Rows that came since they were counted widen the bar's total.
    runRows_ = std::max(runRows_, rowsBefore_ + rows);
    showRunState(true);
}

void frmConfirm::itemRows(std::int64_t done) {
    itemDone_ = done;
    showRunState(false);
}

void frmConfirm::itemEnded(const engine::ItemOutcome&) {
    rowsBefore_ += itemRows_;
    itemRows_ = itemDone_ = 0;
    showRunState(true);
}

void frmConfirm::showRunState(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastShown_ < kRedrawInterval) return;
    lastShown_ = now;
    const std::int64_t done = rowsBefore_ + itemDone_;
    progress_.setMaximum(static_cast<int>(std::min<std::int64_t>(runRows_, INT_MAX)));
    progress_.setValue(static_cast<int>(std::min<std::int64_t>({done, runRows_, INT_MAX})));
    lblRunState_->setText(QString::fromStdString(engine::progressText(
        position_, items_, done, std::chrono::duration_cast<std::chrono::milliseconds>(now - runStart_))));
    ui::events().processEvents();
}

// The summary in place of the progress line, the first item that did not
// finish cleanly in view and selected, the report written beside the
// archive and named with it.
void frmConfirm::runEnded(const engine::RunOutcome& outcome) {
    // Every row the run wrote is counted now: the bar ends full unless the
    // user stopped the run.
    runRows_ = outcome.interrupted ? std::max(runRows_, rowsBefore_) : rowsBefore_;
    showRunState(true);
    lblRunState_->setText(QString::fromStdString(engine::summaryText(outcome)));
    lblRunState_->setToolTip(lblRunState_->text());
    for (std::size_t i = 0; i < outcome.items.size() && static_cast<int>(i) < lvTransReport_->topLevelItemCount();
         ++i) {
        const engine::ItemStatus status = outcome.items[i].status;
        if (status == engine::ItemStatus::Done || status == engine::ItemStatus::Scripted) continue;
        QTreeWidgetItem* row = lvTransReport_->topLevelItem(static_cast<int>(i));
        lvTransReport_->setSelectionMode(QAbstractItemView::SingleSelection);
        lvTransReport_->setCurrentItem(row);
        lvTransReport_->scrollToItem(row, QAbstractItemView::PositionAtTop);
        break;
    }
    std::string files;
    try {
        reportPath_ = engine::writeRunReport(outcome, OrvoBIE::shared().AppFolder).html;
        files = texts::kReportAt + reportPath_;
    } catch (const Failure& failure) {
        files = texts::kNoReport + failure.description();
    }
    if (!outcome.archive.empty()) files += texts::kArchiveAt + outcome.archive;
    lblRunFiles_->setText(QString::fromStdString(files));
    lblRunFiles_->setToolTip(lblRunFiles_->text());
    cmdReport_->setEnabled(!reportPath_.empty());
}

void frmConfirm::openReport() {
    if (!reportPath_.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(reportPath_)));
}

// Unload: the animation stopped, the component's temporary files deleted,
// both connections closed and released, the engine released.
void frmConfirm::unload() {
    tmTrans_->stop();
    aniDBCopy_->stop();
    OrvoBIE& state = OrvoBIE::shared();
    PurgeTempFiles(state.AppFolder);
    closeAndRelease(state.SourceConn);
    closeAndRelease(state.TargetConn);
    engine_.reset();
    state_ = State::Closed;
}
