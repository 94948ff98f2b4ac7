// The transfer progress dialog: names source and target, plays the copy
// animation, runs the transfer engine once when it is on screen and shows
// the engine's progress and a status row per item; OK closes it once the
// run has ended. Closing deletes the component's temporary files and closes
// and releases both shared connections.
#pragma once

#include <QDialog>

#include <memory>

#include "engine/orvo_bie_action.h"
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
// pbTransfer, lvTransReport, cmdOK, tmTrans. Reads and writes the shared
// state (OrvoBIE::shared()). GUI thread only.
class frmConfirm : public QDialog {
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

    QLabel* Image1_[2];
    orvo::qtui::AviAnimation* aniDBCopy_;
    orvo::qtui::ElidedLabel* lblDBSou_;
    orvo::qtui::ElidedLabel* lblDBDes_;
    QProgressBar* pbTransfer_;
    QTreeWidget* lvTransReport_;
    QPushButton* cmdOK_;
    QTimer* tmTrans_;

    orvo::qtui::QtProgressBar progress_;
    orvo::qtui::QtStatusList status_;
    std::unique_ptr<orvo::OrvoBIEAction> engine_;
    State state_ = State::Closed;
};
