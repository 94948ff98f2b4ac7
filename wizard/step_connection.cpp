#include "wizard/step_connection.h"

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
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

namespace orvo::wizard {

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
std::string withoutOuterSpaces(const QString& text) { return std::string(orvo::db::trimSpaces(text.toStdString())); }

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

bool isSystemDatabase(const std::string& name) {
    for (const char* system : texts::kSystemDatabases)
        if (orvo::db::equalsIgnoringCase(name, system)) return true;
    return false;
}

}  // namespace

ConnectionStep::ConnectionStep(QWidget* form, int side, SettingsStore& settings)
    : QWidget(form), side_(side), settings_(settings) {
    addStepHeading(this, texts::kSideTitle[side], kTitleLabel[side], texts::kSideSubtitle[side], kSubtitleLabel[side]);

    lblDBType_ = addLabel(this, texts::kDbTypeLabel, arrayName("lblDBType", side), 86);
    cbDbType_ = addComboBox(this, arrayName("cbDbType", side), texts::kDbType, 86);

    // Server, database, user and password stand in Frame1(i); its rows are
    // placed in the panel's measures, less the frame's own place.
    auto* frame = new QFrame(this);
    frame->setObjectName(arrayName("Frame1", side));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setGeometry(kFrameLeft, kFrameTop, kPanelSize.width() - 2 * kFrameLeft, 4 * kRowGap + 10);
    int top = 8;
    const auto row = [&](auto* control) {
        control->move(control->x() - kFrameLeft, control->y());
        return control;
    };
    lblServer_ = row(addLabel(frame, texts::kServerLabel, arrayName("lblServer", side), top));
    cbServer_ = row(addComboBox(frame, arrayName("cbServer", side), texts::kDefaultServer, top));
    top += kRowGap;
    lblDatabase_ = row(addLabel(frame, texts::kDatabaseLabel, arrayName("lblDatabase", side), top));
    cbDatabase_ = row(addComboBox(frame, arrayName("cbDatabase", side),
                                  side == 0 ? texts::kDefaultSourceDatabase : texts::kDefaultTargetDatabase, top));
    auto* cmdRefresh = new QPushButton(QString::fromUtf8(texts::kRefresh), frame);
    cmdRefresh->setObjectName(arrayName("cmdRefresh", side));
    cmdRefresh->setAutoDefault(false);
    cmdRefresh->setGeometry(cbDatabase_->geometry().right() + kButtonGap, top, kButtonWidth, kRowHeight);
    top += kRowGap;
    row(addLabel(frame, texts::kUserLabel, arrayName("lblUser", side), top));
    txtUser_ = row(addTextBox(frame, arrayName("txtUser", side), texts::kDefaultUser, top));
    top += kRowGap;
    row(addLabel(frame, texts::kPasswordLabel, arrayName("lblPW", side), top));
    txtPW_ = row(addTextBox(frame, arrayName("txtPW", side), "", top));
    txtPW_->setEchoMode(QLineEdit::Password);
    // Each character shows as "*", not as the style's own mask character.
    txtPW_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    // Below the frame: why the password box will be empty next time.
    lblPWNote_ = new QLabel(this);
    lblPWNote_->setObjectName(arrayName("lblPWNote", side));
    lblPWNote_->setWordWrap(true);
    lblPWNote_->setGeometry(kFrameLeft, frame->geometry().bottom() + 6, frame->width(), 2 * kRowHeight);
    lblPWNote_->hide();

    new FocusWatch(cbServer_, [this](QFocusEvent* event) { serverFocusIn(event->reason()); });
    connect(cmdRefresh, &QPushButton::clicked, this, orvo::shielded([this] { RefreshDatabaseList(); }));
}

void ConnectionStep::enter() {
    orvo::guarded([&] {
        cbDbType_->clear();
        cbDbType_->addItem(QString::fromUtf8(texts::kDbType));
        cbDbType_->setCurrentIndex(0);
    });
    orvo::guarded([&] { cbServer_->setEditText(settings_.read(keys::kServer[side_], cbServer_->currentText())); });
    orvo::guarded(
        [&] { cbDatabase_->setEditText(settings_.read(keys::kDatabase[side_], cbDatabase_->currentText())); });
    orvo::guarded([&] { txtUser_->setText(settings_.read(keys::kUser[side_], txtUser_->text())); });
    orvo::guarded([&] { txtPW_->setText(settings_.read(keys::kPassword[side_], txtPW_->text())); });
    const std::optional<QString> why = settings_.whyPasswordsNotKept();
    lblPWNote_->setText(why ? QString::fromUtf8(texts::kPasswordNotKept) + *why : QString());
    lblPWNote_->setVisible(why.has_value());
}

orvo::DbConnectInfo ConnectionStep::boxes() const {
    return {cbDbType_->currentText().toStdString(), cbServer_->currentText().toStdString(),
            cbDatabase_->currentText().toStdString(), txtUser_->text().toStdString(), txtPW_->text().toStdString()};
}

void ConnectionStep::fill(const orvo::DbConnectInfo& info) {
    orvo::guarded([&] { cbDbType_->setEditText(QString::fromStdString(info.DbType)); });
    orvo::guarded([&] { cbServer_->setEditText(QString::fromStdString(info.Server)); });
    orvo::guarded([&] { cbDatabase_->setEditText(QString::fromStdString(info.Database)); });
    orvo::guarded([&] { txtUser_->setText(QString::fromStdString(info.User)); });
    orvo::guarded([&] { txtPW_->setText(QString::fromStdString(info.Password)); });
}

void ConnectionStep::saveSettings() {
    settings_.write(keys::kServer[side_], cbServer_->currentText());
    settings_.write(keys::kDatabase[side_], cbDatabase_->currentText());
    settings_.write(keys::kUser[side_], txtUser_->text());
    settings_.write(keys::kPassword[side_], txtPW_->text());
}

std::array<std::string, 3> ConnectionStep::summaryLines() const {
    std::array<std::string, 3> lines;
    const std::array<std::pair<const QLabel*, const QComboBox*>, 3> rows{
        {{lblDBType_, cbDbType_}, {lblServer_, cbServer_}, {lblDatabase_, cbDatabase_}}};
    for (std::size_t index = 0; index < rows.size(); ++index)
        lines[index] = (rows[index].first->text() + rows[index].second->currentText()).toStdString();
    return lines;
}

// Lists the servers that the browse targets' browsers name, once per form:
// the enumeration runs at most until it has once completed, and a box's list
// is filled only while it is empty. The focus coming back when the window
// becomes active again (after the enumeration's failure message, or after
// another window) is no new attempt: only a focus change of the user's own
// enumerates.
void ConnectionStep::serverFocusIn(Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    orvo::LoadServerList(orvo::browseTargetsFromSetting(settings_.read(keys::kBrowseTargets, {}).toStdString()));
    if (cbServer_->count() > 0) return;
    QStringList names;
    for (const auto& [key, name] : orvo::OrvoBIE::shared().ServerList) names << QString::fromStdString(name);
    appendKeepingText(cbServer_, names);
}

// A box that loses the focus because its step is being left (its panel
// disabled) validates nothing. Leaving the server box lists its databases
// quietly: the user has not asked yet, and a login that the boxes below
// cannot make yet (the password not typed) is no error to show.
void ConnectionStep::focusMoved(QWidget* from, QWidget* to) {
    if (!isEnabled()) return;
    const bool leaving = from == cbServer_ || cbServer_->isAncestorOf(from);
    if (leaving && to != cbServer_ && !cbServer_->isAncestorOf(to)) listDatabases(false);
}

void ConnectionStep::RefreshDatabaseList() { listDatabases(true); }

void ConnectionStep::listDatabases(bool tellFailure) {
    std::string connectionString;
    try {
        // The values are written as the open routine writes them, so that a
        // ";" in a password cannot end its attribute early.
        connectionString = orvo::db::componentConnectionString(cbServer_->currentText().toStdString(), "Master",
                                                               withoutOuterSpaces(txtUser_->text()),
                                                               withoutOuterSpaces(txtPW_->text()));
    } catch (const orvo::Failure& failure) {
        if (tellFailure) orvo::reportFailure(failure);
        return;
    }
    const AttemptOutcome outcome = attempts_.run(window(), connectionString, kDatabaseListSql, waitText());
    if (outcome.kind == AttemptOutcome::Kind::Failed) {
        if (tellFailure) orvo::reportFailure(*outcome.failure, openFailedLine("Master"));
        return;
    }
    if (outcome.kind != AttemptOutcome::Kind::Done) return;
    // The database already chosen stays when the server has it.
    const QString chosen = cbDatabase_->currentText();
    cbDatabase_->clear();
    for (const std::string& name : outcome.names)
        if (!isSystemDatabase(name)) cbDatabase_->addItem(QString::fromStdString(name));
    const int kept = cbDatabase_->findText(chosen, Qt::MatchFixedString);
    cbDatabase_->setCurrentIndex(kept >= 0 ? kept : 0);
}

QString ConnectionStep::waitText() const {
    return QString::fromUtf8(texts::kConnectingHead) + cbServer_->currentText() +
           QString::fromUtf8(texts::kConnectingTail);
}

std::string ConnectionStep::openFailedLine(const std::string& database) const {
    return std::string(texts::kOpenFailedSide[side_]) + texts::kOpenFailedServer +
           cbServer_->currentText().toStdString() + texts::kOpenFailedDatabase + database + texts::kOpenFailedCheck;
}

// The login is tried first on a worker (see connection_attempt.h), so that
// a server that does not answer leaves the form responsive and the wait
// can be cancelled; a cancelled wait stays on the step without a word.
bool ConnectionStep::leave() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    orvo::DbConnectInfo& info = side_ == 0 ? shared.SourceInfo : shared.TargetInfo;
    std::unique_ptr<orvo::db::Connection>& connection = side_ == 0 ? shared.SourceConn : shared.TargetConn;
    try {
        info = boxes();
        const AttemptOutcome tried = attempts_.run(
            window(), orvo::db::componentConnectionString(info.Server, info.Database, info.User, info.Password), {},
            waitText());
        if (tried.kind != AttemptOutcome::Kind::Done) {
            if (tried.failure) {
                shared.ErrorFlag = -1;
                orvo::reportFailure(*tried.failure, openFailedLine(info.Database));
            }
            return true;
        }
        if (orvo::isOpen(connection)) connection->Close();
        const auto open = side_ == 0 ? orvo::OpenSourceConnection : orvo::OpenTargetConnection;
        open(info.Server, info.Database, info.User, info.Password);
        if (shared.ErrorFlag != 0) return true;
        const orvo::db::Recordset found = connection->Execute(kOrvoProbeSql);
        if (found.Eof()) {
            orvo::ShowMessage(
                texts::kNotOrvoHead + info.Server + texts::kNotOrvoMiddle + info.Database + texts::kNotOrvoTail,
                orvo::ui::style::Information);
            return true;
        }
        return false;
    } catch (const orvo::Failure& failure) {
        orvo::reportFailure(failure);
        return true;
    }
}

}  // namespace orvo::wizard
