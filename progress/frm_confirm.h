// The transfer progress dialog: names source and target, plays the copy
// animation, runs the transfer engine once when it is on screen and shows
// the engine's progress and a status row per item; OK closes it once the
// run has ended. Closing deletes the component's temporary files and closes
// and releases both shared connections.
#pragma once

#include <QDialog>

#include <chrono>
#include <memory>
#include <string>

#include "engine/orvo_bie_action.h"
#include "engine/run_observer.h"
#include "qtui/qt_progress_bar.h"
#include "qtui/qt_status_list.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace orvo::qtui {
class AviAnimation;
class ElidedLabel;
}  // namespace orvo::qtui

// Shown modally with exec() by the wizard's Finish; the same object may be
// shown again, and each showing loads it afresh. Controls carry their names
// as objectName: Image1(0), Image1(1), aniDBCopy, lblDBSou, lblDBDes,
// pbTransfer, lvTransReport, lblRunState, lblRunFiles, cmdReport, cmdOK,
// tmTrans. Reads and writes the shared state (OrvoBIE::shared()). GUI
// thread only.
//
// The bar counts the rows of the whole run; lblRunState tells the item, the
// rows written and the time while the run lasts, and the run's summary
// afterwards, when the list is scrolled to the first item that did not
// finish cleanly and lblRunFiles names the run report (which cmdReport
// opens) and the archive.
class frmConfirm : public QDialog, private orvo::engine::RunObserver {
    Q_OBJECT

public:
    explicit frmConfirm(QWidget* parent = nullptr);
    // A dialog still loaded is unloaded first.
    ~frmConfirm() override;

    // Closes (unloads) the dialog; refused while the run has not ended, so
    // that neither Escape nor the window manager ends it early.
    void done(int result) override;

protected:
    // The first showing after construction or after an unload loads it.
    void showEvent(QShowEvent* event) override;

private:
    enum class State { Closed, Loading, Running, Finished };

    void designControls();
    void load();
    void PrepareTransfer();
    void tmTransTimer();
    void unload();

    void runStarted(int items, std::int64_t sourceRows) override;
    void itemStarted(int position, const std::string& name) override;
    void itemScripted(std::int64_t rows) override;
    void itemRows(std::int64_t done) override;
    void itemEnded(const orvo::engine::ItemOutcome& outcome) override;
    void runEnded(const orvo::engine::RunOutcome& outcome) override;
    // The bar and lblRunState after DONE rows of the current item; FORCE
    // redraws even when the last redraw was just now.
    void showRunState(bool force);
    void openReport();

    QLabel* Image1_[2];
    orvo::qtui::AviAnimation* aniDBCopy_;
    orvo::qtui::ElidedLabel* lblDBSou_;
    orvo::qtui::ElidedLabel* lblDBDes_;
    QProgressBar* pbTransfer_;
    QTreeWidget* lvTransReport_;
    orvo::qtui::ElidedLabel* lblRunState_;
    orvo::qtui::ElidedLabel* lblRunFiles_;
    QPushButton* cmdReport_;
    QPushButton* cmdOK_;
    QTimer* tmTrans_;

    orvo::qtui::QtProgressBar progress_;
    orvo::qtui::QtStatusList status_;
    std::unique_ptr<orvo::OrvoBIEAction> engine_;
    State state_ = State::Closed;

    // The run as the observer hears it.
    int items_ = 0;
    int position_ = 0;
    std::int64_t runRows_ = 0;     // the rows the run's items hold, as counted before it (or scripted since)
    std::int64_t rowsBefore_ = 0;  // rows of the items that have ended
    std::int64_t itemRows_ = 0;    // rows of the current item's script
    std::int64_t itemDone_ = 0;
    std::chrono::steady_clock::time_point runStart_{};
    std::chrono::steady_clock::time_point lastShown_{};
    std::string reportPath_;
};
