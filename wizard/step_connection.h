// Steps 1 and 2, the source (side 0) and the target (side 1) connection:
// the panel fraStep(SIDE + 1) with the side's boxes, the server and
// database lists, and what entering and leaving the step does.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "core/orvo_bie.h"
#include "wizard/connection_attempt.h"
#include "wizard/settings_store.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace orvo::wizard {

class ConnectionStep : public QWidget {
public:
    // The panel as a child of FORM, its boxes with their first-run texts;
    // SETTINGS is not owned and must outlive the step.
    ConnectionStep(QWidget* form, int side, SettingsStore& settings);

    // EnterStep(SIDE + 1): the database type list and the side's four
    // boxes from the settings, each with the box's text as the default;
    // setting them runs no refresh. Where no keyring keeps the password, a
    // note below the boxes says so and why.
    void enter();
    // LeaveStep on this step: copies the boxes into the side's description,
    // reopens its shared connection from them and probes for an Orvo
    // account database. True (stay) when the connection cannot be opened
    // (the open routine has told the user), when the database is not an
    // Orvo one, or when the probe fails.
    bool leave();

    // Fills cbDatabase with the databases of the server in cbServer,
    // through a connection of its own to Master that lives only during the
    // call (on a worker, the wait cancellable), leaving out the system
    // databases; the chosen name stays when the server has it, else the
    // first shows. A failure: one message with its details and a line that
    // names the side, the list left as the failure found it.
    void RefreshDatabaseList();

    // The texts of the five boxes as a connection description.
    orvo::DbConnectInfo boxes() const;
    // The five boxes' texts from INFO, each set on its own.
    void fill(const orvo::DbConnectInfo& info);
    // Stores the server, database, user and password boxes as they stand,
    // each write on its own.
    void saveSettings();
    // The summary's lines of the side: each caption of lblDBType,
    // lblServer and lblDatabase followed by its box's text.
    std::array<std::string, 3> summaryLines() const;

    // The focus moved from FROM to TO, two controls of the wizard's own
    // window: leaving cbServer for another control while this step is on
    // view refreshes the databases, telling no failure; the change itself
    // stands.
    void focusMoved(QWidget* from, QWidget* to);

private:
    // The focus entering cbServer for REASON.
    void serverFocusIn(Qt::FocusReason reason);
    // RefreshDatabaseList; a failure is shown only when TELLFAILURE.
    void listDatabases(bool tellFailure);
    // What the wait box says: the server being waited for.
    QString waitText() const;
    // The line below the driver's text when the side's server (in the box)
    // refuses or does not answer for DATABASE.
    std::string openFailedLine(const std::string& database) const;

    const int side_;
    SettingsStore& settings_;
    QLabel* lblDBType_ = nullptr;
    QLabel* lblServer_ = nullptr;
    QLabel* lblDatabase_ = nullptr;
    QComboBox* cbDbType_ = nullptr;
    QComboBox* cbServer_ = nullptr;
    QComboBox* cbDatabase_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
    QLineEdit* txtPW_ = nullptr;
    QLabel* lblPWNote_ = nullptr;
    ConnectionAttempts attempts_;
};

}  // namespace orvo::wizard
