#include "wizard/frm_wizard.h"
#include "core/shielded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

#include "core/app_folder.h"
#include "core/db/failure.h"
#include "core/guarded.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/help_file.h"
#include "wizard/layout.h"
#include "wizard/show_confirm.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

frmWizard::frmWizard(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    orvo::OrvoBIE::shared().renewAtWizardCreation();
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QString::fromUtf8(texts::kCaption));
    setFixedSize(kFormSize);
    helpOpener = [this] { orvo::openHelpFile(orvo::OrvoBIE::shared().ResourceFolder, this); };
    confirmShower = [this] { showConfirmDialog(parentWidget()); };

    QWidget* intro = buildIntroPanel();
    connection_ = {new ConnectionStep(this, 0, settings_), new ConnectionStep(this, 1, settings_)};
    options_ = new OptionsStep(this);
    catalogue_ = new CatalogueStep(this, settings_);
    fraStep_ = {intro, connection_[0], connection_[1], options_, catalogue_, buildSummaryPanel()};
    for (int step = 0; step < 6; ++step) {
        QWidget* panel = fraStep_[step];
        panel->setObjectName(arrayName("fraStep", step));
        panel->setWindowTitle(QString::fromUtf8(texts::kPanelCaptions[step]));
        panel->setFixedSize(kPanelSize);
        placeOutOfView(panel);
        panel->setEnabled(false);
    }

    picNav_ = new QWidget(this);
    picNav_->setObjectName(QStringLiteral("picNav"));
    picNav_->setGeometry(0, kPanelSize.height(), kFormSize.width(), kNavHeight);
    const int top = (kNavHeight - kNavButtonSize.height()) / 2;
    const int gap = 8;
    for (int index = 0; index < 5; ++index) {
        auto* button = new QPushButton(QString::fromUtf8(texts::kNavCaptions[index]), picNav_);
        button->setObjectName(arrayName("cmdNav", index));
        button->setAutoDefault(false);
        button->setDefault(false);
        // cmdNav(0) at the left edge, 1..4 side by side towards the right.
        const int left = index == 0 ? gap : kFormSize.width() - (5 - index) * (kNavButtonSize.width() + gap);
        button->setGeometry(QRect(QPoint(left, top), kNavButtonSize));
        connect(button, &QPushButton::clicked, this, orvo::shielded([this, index] { navClicked(index); }));
        cmdNav_[index] = button;
    }
    // Only a move between two controls of this form on view validates a
    // server box: its own drop-down list, another window, no focus at all
    // and the form closing (hidden) validate nothing.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, orvo::shielded([this](QWidget* from, QWidget* to) {
                              if (from == nullptr || to == nullptr || !isVisible() || to->window() != this) return;
                              for (ConnectionStep* step : connection_) step->focusMoved(from, to);
                          }));
    qApp->installEventFilter(this);
}

// The application's focus signal would otherwise still reach this form
// while its base classes tear the controls down.
frmWizard::~frmWizard() { disconnect(focusWatch_); }

void frmWizard::load() {
    if (loaded_) return;
    loaded_ = true;
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    state_.FinishEnabled = false;
    for (QWidget* panel : fraStep_) placeOutOfView(panel);
    shared.AppFolder = orvo::writableAppFolder();
    shared.ResourceFolder = orvo::componentFolder();
    if (!takeFolderLock()) {
        refused_ = true;
        unloaded_ = true;
        return;
    }
    settings_.dropClearTextPasswords();

    readTimeouts();

    bool number = false;
    const double showErr = settings_.read(keys::kSetInfo[1], catalogue_->setInfoText(1)).trimmed().toDouble(&number);
    shared.Options.ShowErr = number ? showErr != 0 : catalogue_->setInfoTicked(1);

    state_.OpenedWithConnections = orvo::isOpen(shared.SourceConn) && orvo::isOpen(shared.TargetConn);
    if (state_.OpenedWithConnections) {
        ShowStep(3);
        EnterStep(3);
    } else if (settings_.read(keys::kIntroductionScreen, {}) == QString::fromUtf8(keys::kShowIntroValue)) {
        chkShowIntro_->setChecked(true);
        ShowStep(1);
        EnterStep(1);
    } else {
        ShowStep(0);
        EnterStep(0);
    }
}

// A setting that is no whole number of seconds keeps the default. The
// connections not yet open take the values now; open ones keep theirs.
void frmWizard::readTimeouts() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    for (auto [key, seconds] :
         {std::pair{keys::kLoginTimeout, &shared.LoginTimeout}, std::pair{keys::kQueryTimeout, &shared.QueryTimeout}}) {
        bool number = false;
        const int value = settings_.read(key, {}).trimmed().toInt(&number);
        if (number && value >= 0) *seconds = value;
    }
    for (const auto* connection : {&shared.SourceConn, &shared.TargetConn})
        if (*connection && (*connection)->State() == 0) orvo::applyTimeouts(**connection);
}

int frmWizard::exec() {
    load();
    return refused_ ? QDialog::Rejected : QDialog::exec();
}

void frmWizard::setVisible(bool visible) {
    if (visible) load();
    if (visible && refused_) return;
    QDialog::setVisible(visible);
}

bool frmWizard::takeFolderLock() {
    const std::string& folder = orvo::OrvoBIE::shared().AppFolder;
    try {
        folderLock_.emplace(folder);
    } catch (const orvo::Failure&) {
        // No lock file can be made where the files can be written: nothing
        // to share the folder through, so the wizard runs as it always did.
        return true;
    }
    if (folderLock_->held()) return true;
    folderLock_.reset();
    orvo::ui::messages().show(texts::kFolderBusy + folder + texts::kFolderBusyEnd, orvo::texts::kMessageTitle,
                              orvo::ui::style::OkOnly + orvo::ui::style::Information);
    return false;
}

void frmWizard::ShowStep(int step) {
    QWidget* current = fraStep_[state_.CurrentStep];
    current->setEnabled(false);
    fraStep_[step]->move(panelPosition());
    if (step != state_.CurrentStep) placeOutOfView(current);
    fraStep_[step]->setEnabled(true);
    seen_[step] = true;
    if (step == 4) state_.FinishEnabled = false;
    if (step == 5) {
        WriteSummary();
        state_.FinishEnabled = true;
    }
    SetNavButtons(step);
}

void frmWizard::SetNavButtons(int step) {
    state_.CurrentStep = static_cast<std::int16_t>(step);
    bool back = step != 0;
    const bool next = step != 5;
    if (step == 3 && state_.OpenedWithConnections) back = false;
    cmdNav_[2]->setEnabled(back);
    cmdNav_[3]->setEnabled(next);
    cmdNav_[4]->setEnabled(state_.FinishEnabled);
}

void frmWizard::EnterStep(int step) {
    switch (step) {
    case 1: connection_[0]->enter(); break;
    case 2: connection_[1]->enter(); break;
    case 3:
        enterConnectionsInUse();
        options_->enter();
        break;
    case 4:
        // Step 3's choices into Options before the catalogue opens.
        orvo::guarded([&] { options_->captureTransferOptions(); });
        catalogue_->enter();
        break;
    case 5: enterSummaryStep(); break;
    default: break;
    }
}

// Step 3 comes after the connections: the boxes of steps 1 and 2 take the
// open connections' properties when the wizard was opened with them, else
// what is closed is opened. Every statement is guarded on its own.
void frmWizard::enterConnectionsInUse() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    if (state_.OpenedWithConnections) {
        orvo::guarded([&] { connection_[0]->fill(orvo::ConnectInfoOf(*shared.SourceConn)); });
        orvo::guarded([&] { connection_[1]->fill(orvo::ConnectInfoOf(*shared.TargetConn)); });
        seen_[1] = seen_[2] = true;  // the connections in use, stored at unload
        orvo::guarded([&] { shared.SourceInfo = connection_[0]->boxes(); });
        orvo::guarded([&] { shared.TargetInfo = connection_[1]->boxes(); });
    } else {
        orvo::guarded([&] { orvo::reopenSourceConnection(); });
        orvo::guarded([&] { orvo::reopenTargetConnection(); });
    }
}

bool frmWizard::LeaveStep() {
    switch (state_.CurrentStep) {
    case 1: return connection_[0]->leave();
    case 2: return connection_[1]->leave();
    case 3: return options_->leave();
    case 4: return catalogue_->leave();
    default: return false;
    }
}

void frmWizard::navClicked(int index) {
    switch (index) {
    case 0: help(); break;
    case 1:
        if (askBeforeClosing()) reject();
        break;
    case 2: ShowStep(state_.CurrentStep - 1); break;
    case 3: {
        if (LeaveStep()) return;
        const int next = state_.CurrentStep + 1;
        advanced_ = true;
        EnterStep(next);
        ShowStep(next);
        break;
    }
    case 4: finish(); break;
    default: break;
    }
}

// Once the user has gone past the first step, the choices made are not
// dropped by a stray Escape: Cancel and Escape ask first.
bool frmWizard::askBeforeClosing() {
    if (!advanced_) return true;
    return orvo::ui::messages().show(texts::kAskClose, orvo::texts::kMessageTitle,
                                     orvo::ui::style::YesNo + orvo::ui::style::Question) == orvo::ui::Answer::Yes;
}

void frmWizard::help() {
    if (catalogue_->setInfoTicked(0) && helpOpener) helpOpener();
}

void frmWizard::reject() {
    // Cancel always closes the form, even when storing what it shows failed.
    orvo::runShielded([&] { unload(); });
    QDialog::reject();
}

// The progress dialog runs while the wizard's own modal loop still waits,
// so Show returns only after both have closed.
void frmWizard::finish() {
    const orvo::BaseItemArray& items = orvo::OrvoBIE::shared().BaseItems;
    bool chosen = false;
    for (int i = 1; i <= items.count(); ++i) chosen = chosen || items(i).Selected != 0;
    if (!chosen) {
        orvo::ui::messages().show(texts::kNoItemChosen, orvo::texts::kMessageTitle, orvo::ui::style::Information);
        return;
    }
    unload();
    hide();
    if (confirmShower) confirmShower();
    done(QDialog::Accepted);
}

void frmWizard::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    SaveWizardSettings();
    orvo::OrvoBIE::shared().ServerList = {};
}

// Only what the user has seen is stored: the boxes of a step that was on
// view (or that step 3 filled from the connections in use), the run
// settings once step 4 was on view. A cancel on an earlier step thus never
// writes first-run texts or empty passwords over what was remembered.
void frmWizard::SaveWizardSettings() {
    for (int side = 0; side < 2; ++side)
        if (seen_[side + 1]) connection_[side]->saveSettings();
    if (!seen_[4]) return;
    catalogue_->saveSettings();
}

// Sees every key of the form before its controls: F1 opens the help
// wherever the focus is, and Escape is the Cancel button's key.
bool frmWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F1) {
        orvo::runShielded([&] { help(); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        cmdNav_[1]->click();
        return true;
    }
    return false;
}

QPoint frmWizard::panelPosition() const { return {0, 0}; }

void frmWizard::placeOutOfView(QWidget* panel) { panel->move(kOutOfViewX, panelPosition().y()); }
