// Step 4, the choice of catalogue items: the panel fraStep(4) with the tab
// control, the grid and its select boxes, the run settings and the
// database file, the deferred propagation of ticks to prerequisites, and
// what entering and leaving the step does. User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/item_selection.h"
#include "core/db/recordset.h"
#include "core/orvo_bie.h"
#include "wizard/settings_store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace orvo::wizard {

class CatalogueStep : public QWidget {
public:
    // The panel as a child of FORM, its controls with their first-run
    // states; SETTINGS is not owned and must outlive the step.
    CatalogueStep(QWidget* form, SettingsStore& settings);

    // EnterStep(4): the run settings from the store (each with the box's
    // state as the default), the default database file, then the
    // catalogue; each statement skipped on its own when it fails.
    void enter();
    // LeaveStep on step 4: a propagation still pending runs now, so that
    // the summary and the run see every prerequisite ticked. Keeps the
    // wizard on the step (after saying why) only when the user declined to
    // have the catalogue written into the source.
    bool leave();

    // ckSetInfo(INDEX) in any state but unticked.
    bool setInfoTicked(int index) const;
    // ckSetInfo(INDEX)'s state as the settings store it: "0", "1", or "2"
    // (grayed).
    QString setInfoText(int index) const;
    // Stores the three ckSetInfo states, each write on its own.
    void saveSettings();
    QString dbFile() const;
    // Copies the grid's ticks (the selection model's) into BaseItems and
    // returns the ticked rows, from 1, with the item name of column 3.
    std::vector<std::pair<int, QString>> commitSelection();

    // Shows ROWS (OpenCatalogue's result; none when it failed) in columns
    // 3 to 5 of vaOrvoBase and loads them into BaseItems. The first failure
    // ends it with one message; the grid and BaseItems keep what they had.
    void FillCatalogueGrid(std::optional<orvo::db::Recordset> rows);
    // The propagation run of the selection model (catalogue/
    // item_selection.h), then the grid shows its outcome.
    void PropagateAllNeeds();
    // The grid's check click: COLUMN and ROW from 1, STATE non-zero ticked.
    // The model takes it; the run follows on tmWizard.
    void vaOrvoBaseButtonClicked(int column, int row, int state);
    // The selection model the grid shows.
    const orvo::ItemSelection& selection() const { return selection_; }

    // The open-file dialog cdlgOpenFile: shown with FILENAME preset and
    // FILTER (Qt's form, choices separated by ";;"), it returns the chosen
    // name, or FILENAME when cancelled. Replaceable so that tests never
    // open a real dialog.
    std::function<QString(const QString& fileName, const QString& filter)> openFileDialog;

private:
    QWidget* buildSelectionTab();
    QWidget* buildSettingsTab();
    void ckAllBaseClicked();
    void selectByKind(QCheckBox* box, bool system);
    void ckSetInfoClicked(int index);
    void cmdOpenDBFileClicked();
    void txtDBFileValidate();
    void tmWizardTimer();
    // Columns 1 and 2 of the grid from the selection model; raises no
    // check click.
    void showSelection();
    // After a click or a select box: the grid updated, the run scheduled.
    void selectionChanged();
    // ckSetInfo(INDEX) from the store, its state the default: a stored
    // number 0..2 sets its state, anything else leaves it as it is.
    void readSetInfo(int index);
    // The question before OpenCatalogue writes the catalogue described by
    // PLANNED into the source; true when the user agrees.
    bool askToInstall(const orvo::CatalogueOrigin& planned);
    // The step after a declined installation: no rows, no items.
    void showNoItems();
    // The tip of row ROW's name: the item's tables.
    QString tablesTip(int row) const;
    // The FName of catalogue row ROW (from 1) without its trailing blanks.
    QString itemName(int row) const;

    SettingsStore& settings_;
    QTabWidget* sstOrvoBase_ = nullptr;
    QCheckBox* ckAllBase_ = nullptr;
    QCheckBox* ckSysBase_ = nullptr;
    QCheckBox* ckUserBase_ = nullptr;
    QTableWidget* vaOrvoBase_ = nullptr;
    std::array<QCheckBox*, 3> ckSetInfo_{};
    QLabel* lblDBFile_ = nullptr;
    QLineEdit* txtDBFile_ = nullptr;
    QPushButton* cmdOpenDBFile_ = nullptr;
    QTimer* tmWizard_ = nullptr;
    int programTicks_ = 0;   // > 0 while the program writes column 1
    bool declined_ = false;  // the user declined the catalogue's installation on entering
    orvo::ItemSelection selection_{orvo::OrvoBIE::shared().BaseItems};
};

}  // namespace orvo::wizard
