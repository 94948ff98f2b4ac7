// Steps 1 and 2, the source (side 0) and the target (side 1) connection:
// the boxes of each side, the server and database lists, and what entering
// and leaving the step does.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>

#include "core/db/ascii.h"
#include "core/db/connection_string.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/shielded.h"
#include "core/ui/message_service.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

namespace {

constexpr int kTitleLabel[2] = {4, 6};
constexpr int kSubtitleLabel[2] = {8, 9};
constexpr int kLabelLeft = 60, kBoxLeft = 170, kBoxWidth = 300, kRowHeight = 24, kRowGap = 38;
constexpr int kFrameLeft = 20, kFrameTop = 124, kButtonGap = 8, kButtonWidth = 60;

constexpr const char* kDatabaseListSql = "Select name From sysdatabases Order by name";
constexpr const char* kOrvoProbeSql = "Select * from sysobjects Where name in('t_SystemProfile','ICStockBill')";

// Hands the focus events of one control to a callback; the control owns it.
class FocusWatch : public QObject {
public:
    using Callback = std::function<void(QFocusEvent*)>;
    FocusWatch(QObject* control, Callback callback) : QObject(control), callback_(std::move(callback)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) callback_(static_cast<QFocusEvent*>(event));
        return false;
    }

private:
    Callback callback_;
};

// Spaces removed at both ends, and nothing else.
std::string withoutOuterSpaces(const QString& text) {
    return std::string(orvo::db::trimSpaces(text.toStdString()));
}

// Appends NAMES to BOX's list without touching the text it shows: a first
// entry would otherwise become the current one.
void appendKeepingText(QComboBox* box, const QStringList& names) {
    const QString text = box->currentText();
    box->addItems(names);
    box->setEditText(text);
}

QLabel* addLabel(QWidget* panel, const char* text, const QString& name, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), panel);
    label->setObjectName(name);
    label->setGeometry(kLabelLeft, top, kBoxLeft - kLabelLeft - 8, kRowHeight);
    return label;
}

QComboBox* addComboBox(QWidget* panel, const QString& name, const char* text, int top) {
    auto* box = new QComboBox(panel);
    box->setObjectName(name);
    box->setEditable(true);
    // The lists hold only what the wizard puts there, never typed texts.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setEditText(QString::fromUtf8(text));
    box->setGeometry(kBoxLeft, top, kBoxWidth, kRowHeight);
    return box;
}

QLineEdit* addTextBox(QWidget* panel, const QString& name, const char* text, int top) {
    auto* box = new QLineEdit(QString::fromUtf8(text), panel);
    box->setObjectName(name);
    box->setGeometry(kBoxLeft, top, kBoxWidth, kRowHeight);
    return box;
}

}  // namespace

QWidget* frmWizard::buildConnectionPanel(int side) {
    auto* panel = new QWidget(this);
    addStepHeading(panel, texts::kSideTitle[side], kTitleLabel[side], texts::kSideSubtitle[side], kSubtitleLabel[side]);

    addLabel(panel, texts::kDbTypeLabel, arrayName("lblDBType", side), 86);
    cbDbType_[side] = addComboBox(panel, arrayName("cbDbType", side), texts::kDbType, 86);

    // Server, database, user and password stand in Frame1(i); its rows are
    // placed in the panel's measures, less the frame's own place.
    auto* frame = new QFrame(panel);
    frame->setObjectName(arrayName("Frame1", side));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(kFrameLeft, kFrameTop, kPanelSize.width() - 2 * kFrameLeft, 4 * kRowGap + 10);
    int top = 8;
    const auto row = [&](QWidget* control) { control->move(control->x() - kFrameLeft, control->y()); };
    row(addLabel(frame, texts::kServerLabel, arrayName("lblServer", side), top));
    cbServer_[side] = addComboBox(frame, arrayName("cbServer", side), texts::kDefaultServer, top);
    row(cbServer_[side]);
    top += kRowGap;
    row(addLabel(frame, texts::kDatabaseLabel, arrayName("lblDatabase", side), top));
    cbDatabase_[side] = addComboBox(frame, arrayName("cbDatabase", side),
                                    side == 0 ? texts::kDefaultSourceDatabase : texts::kDefaultTargetDatabase, top);
    row(cbDatabase_[side]);
    cmdRefresh_[side] = new QPushButton(QString::fromUtf8(texts::kRefresh), frame);
    cmdRefresh_[side]->setObjectName(arrayName("cmdRefresh", side));
    cmdRefresh_[side]->setAutoDefault(false);
    cmdRefresh_[side]->setGeometry(cbDatabase_[side]->geometry().right() + kButtonGap, top, kButtonWidth, kRowHeight);
    top += kRowGap;
    row(addLabel(frame, texts::kUserLabel, arrayName("lblUser", side), top));
    txtUser_[side] = addTextBox(frame, arrayName("txtUser", side), texts::kDefaultUser, top);
    row(txtUser_[side]);
    top += kRowGap;
    row(addLabel(frame, texts::kPasswordLabel, arrayName("lblPW", side), top));
    txtPW_[side] = addTextBox(frame, arrayName("txtPW", side), "", top);
    row(txtPW_[side]);
    txtPW_[side]->setEchoMode(QLineEdit::Password);
    // Each character shows as "*", not as the style's own mask character.
    txtPW_[side]->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    new FocusWatch(cbServer_[side], [this, side](QFocusEvent* event) { serverFocusIn(side, event->reason()); });
    connect(cmdRefresh_[side], &QPushButton::clicked, this, orvo::shielded([this, side] { RefreshDatabaseList(side); }));
    if (side == 0) focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                                        orvo::shielded([this](QWidget* from, QWidget* to) { focusMoved(from, to); }));
    return panel;
}

// The database type list and the side's four boxes from the settings, each
// with the box's text as the default; setting them runs no refresh.
void frmWizard::enterConnectionStep(int side) {
    orvo::guarded([&] {
        cbDbType_[side]->clear();
        cbDbType_[side]->addItem(QString::fromUtf8(texts::kDbType));
        cbDbType_[side]->setCurrentIndex(0);
    });
    orvo::guarded([&] {
        cbServer_[side]->setEditText(settings_.read(keys::kServer[side], cbServer_[side]->currentText()));
    });
    orvo::guarded([&] {
        cbDatabase_[side]->setEditText(settings_.read(keys::kDatabase[side], cbDatabase_[side]->currentText()));
    });
    orvo::guarded([&] { txtUser_[side]->setText(settings_.read(keys::kUser[side], txtUser_[side]->text())); });
    orvo::guarded([&] { txtPW_[side]->setText(settings_.read(keys::kPassword[side], txtPW_[side]->text())); });
}

// Lists the servers that the browse targets' browsers name, once per form:
// the enumeration runs at most until it has once completed, and a box's list
// is filled only while it is empty. The focus coming back when the window
// becomes active again (after the enumeration's failure message, or after
// another window) is no new attempt: only a focus change of the user's own
// enumerates.
void frmWizard::serverFocusIn(int side, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    orvo::LoadServerList(orvo::browseTargetsFromSetting(settings_.read(keys::kBrowseTargets, {}).toStdString()));
    QComboBox* box = cbServer_[side];
    if (box->count() > 0) return;
    QStringList names;
    for (const auto& [key, name] : orvo::OrvoBIE::shared().ServerList) names << QString::fromStdString(name);
    appendKeepingText(box, names);
}

// The focus leaving a server box for another control of this form (its
// own drop-down list, another window and no focus at all are not controls
// that validate) refreshes that side's databases; the change itself stands.
// A box that loses the focus because its step is being left or the form
// closes (its panel disabled, the form hidden) validates nothing.
void frmWizard::focusMoved(QWidget* from, QWidget* to) {
    if (from == nullptr || to == nullptr || !isVisible() || to->window() != this) return;
    for (int side = 0; side < 2; ++side) {
        QComboBox* box = cbServer_[side];
        if (!fraStep_[side + 1]->isEnabled()) continue;
        const bool leaving = from == box || box->isAncestorOf(from);
        if (leaving && to != box && !box->isAncestorOf(to)) RefreshDatabaseList(side);
    }
}

void frmWizard::RefreshDatabaseList(int side) {
    try {
        // The values are written as the open routine writes them, so that a
        // ";" in a password cannot end its attribute early.
        const std::string connectionString = orvo::db::componentConnectionString(
            cbServer_[side]->currentText().toStdString(), "Master", withoutOuterSpaces(txtUser_[side]->text()),
            withoutOuterSpaces(txtPW_[side]->text()));
        const auto connection = orvo::newClientConnection();
        connection->Open(connectionString, "", "");
        orvo::db::Recordset rows = connection->Execute(kDatabaseListSql);
        QComboBox* box = cbDatabase_[side];
        box->clear();
        for (; !rows.Eof(); rows.MoveNext())
            box->addItem(QString::fromStdString(rows.Fields("name").Value().toText()));
        box->setCurrentIndex(0);
    } catch (const orvo::Failure& failure) {
        orvo::reportFailure(failure);
    }
}

// Copies the side's boxes into its description, reopens its shared
// connection from them and probes for an Orvo account database. True (stay)
// when the connection cannot be opened (the open routine has told the
// user), when the database is not an Orvo one, or when the probe fails.
bool frmWizard::leaveConnectionStep(int side) {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    orvo::DbConnectInfo& info = side == 0 ? shared.SourceInfo : shared.TargetInfo;
    std::unique_ptr<orvo::db::Connection>& connection = side == 0 ? shared.SourceConn : shared.TargetConn;
    try {
        info.DbType = cbDbType_[side]->currentText().toStdString();
        info.Server = cbServer_[side]->currentText().toStdString();
        info.Database = cbDatabase_[side]->currentText().toStdString();
        info.User = txtUser_[side]->text().toStdString();
        info.Password = txtPW_[side]->text().toStdString();
        if (orvo::isOpen(connection)) connection->Close();
        const auto open = side == 0 ? orvo::OpenSourceConnection : orvo::OpenTargetConnection;
        open(info.Server, info.Database, info.User, info.Password);
        if (shared.ErrorFlag != 0) return true;
        const orvo::db::Recordset found = connection->Execute(kOrvoProbeSql);
        if (found.Eof()) {
            orvo::ShowMessage(texts::kNotOrvoHead + info.Server + texts::kNotOrvoMiddle + info.Database +
                                  texts::kNotOrvoTail,
                              orvo::ui::style::Information);
            return true;
        }
        return false;
    } catch (const orvo::Failure& failure) {
        orvo::reportFailure(failure);
        return true;
    }
}
