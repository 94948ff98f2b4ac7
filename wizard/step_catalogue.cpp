// Step 4, the choice of catalogue items: the tab control with the grid and
// its select boxes, the run settings and the database file, the deferred
// propagation of ticks to prerequisites, and what entering and leaving the
// step does.
#include <QCheckBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <limits>

#include "catalogue/catalogue.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/book_icons.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

namespace {

// The grid's columns, from 0 as the table counts them.
enum Column { kTick = 0, kPicture = 1, kName = 2, kKind = 3, kSysFlag = 4, kColumns = 5 };

constexpr int kTimerInterval = 300;

// Runs ACTION when WATCHED loses the focus: the validation of a text box.
class FocusLeaveFilter : public QObject {
public:
    FocusLeaveFilter(QObject* watched, std::function<void()> action) : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) action_();
        return false;
    }

private:
    std::function<void()> action_;
};

// The dialog's filter, "description|pattern|...", in Qt's form: each
// description, with its pattern added when it does not show it already.
QString qtFileFilter(const char* filter) {
    const QStringList parts = QString::fromUtf8(filter).split('|');
    QStringList choices;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = '(' + parts[i + 1] + ')';
        choices << (parts[i].endsWith(pattern) ? parts[i] : parts[i] + ' ' + pattern);
    }
    return choices.join(QStringLiteral(";;"));
}

QString showOpenFileDialog(QWidget* parent, const QString& fileName, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("cdlgOpenFile"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return fileName;
    return dialog.selectedFiles().constFirst();
}

// An entry of FBaseNeed read as a 16-bit number, blanks around it allowed
// and fractions rounded half to even; nothing when it is none.
std::optional<std::int16_t> needPosition(const std::string& entry) {
    const QString text = QString::fromStdString(entry).trimmed();
    bool number = false;
    const double value = std::nearbyint(text.toDouble(&number));
    if (!number || !(value >= std::numeric_limits<std::int16_t>::min() &&
                     value <= std::numeric_limits<std::int16_t>::max()))
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

QTableWidgetItem* staticText(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

QWidget* frmWizard::buildCataloguePanel() {
    auto* panel = new QWidget(this);
    addStepHeading(panel, texts::kCatalogueTitle, 11, texts::kCatalogueSubtitle, 7);

    sstOrvoBase_ = new QTabWidget(panel);
    sstOrvoBase_->setObjectName(QStringLiteral("sstOrvoBase"));
    sstOrvoBase_->setGeometry(20, 70, kPanelSize.width() - 40, kPanelSize.height() - 80);
    sstOrvoBase_->addTab(buildSelectionTab(), QString::fromUtf8(texts::kCatalogueTabs[0]));
    sstOrvoBase_->addTab(buildSettingsTab(), QString::fromUtf8(texts::kCatalogueTabs[1]));
    sstOrvoBase_->setCurrentIndex(0);

    tmWizard_ = new QTimer(this);
    tmWizard_->setObjectName(QStringLiteral("tmWizard"));
    tmWizard_->setInterval(kTimerInterval);
    connect(tmWizard_, &QTimer::timeout, this, &frmWizard::tmWizardTimer);
    openFileDialog = [this](const QString& fileName, const QString& filter) {
        return showOpenFileDialog(this, fileName, filter);
    };
    return panel;
}

QWidget* frmWizard::buildSelectionTab() {
    auto* tab = new QWidget;
    const int width = kPanelSize.width() - 48;
    auto* frame = new QGroupBox(tab);
    frame->setObjectName(QStringLiteral("Frame2"));
    frame->setGeometry(6, 10, width - 12, 44);
    ckAllBase_ = new QCheckBox(QString::fromUtf8(texts::kAllBase), tab);
    ckAllBase_->setObjectName(QStringLiteral("ckAllBase"));
    ckAllBase_->setGeometry(14, 0, 130, 22);
    ckAllBase_->setAutoFillBackground(true);
    ckSysBase_ = new QCheckBox(QString::fromUtf8(texts::kSysBase), frame);
    ckSysBase_->setObjectName(QStringLiteral("ckSysBase"));
    ckSysBase_->setGeometry(12, 16, 220, 22);
    ckUserBase_ = new QCheckBox(QString::fromUtf8(texts::kUserBase), frame);
    ckUserBase_->setObjectName(QStringLiteral("ckUserBase"));
    ckUserBase_->setGeometry(260, 16, 220, 22);
    connect(ckAllBase_, &QCheckBox::toggled, this, &frmWizard::ckAllBaseClicked);
    connect(ckSysBase_, &QCheckBox::toggled, this, [this] { selectByKind(ckSysBase_, true); });
    connect(ckUserBase_, &QCheckBox::toggled, this, [this] { selectByKind(ckUserBase_, false); });

    auto* picture = new QWidget(tab);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);
    picture->setGeometry(6, 60, width - 12, kPanelSize.height() - 80 - 60 - 32);

    vaOrvoBase_ = new QTableWidget(0, kColumns, picture);
    vaOrvoBase_->setObjectName(QStringLiteral("vaOrvoBase"));
    vaOrvoBase_->setGeometry(picture->rect());
    QStringList headers;
    for (const char* header : texts::kGridHeaders) headers << QString::fromUtf8(header);
    vaOrvoBase_->setHorizontalHeaderLabels(headers);
    vaOrvoBase_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vaOrvoBase_->setSelectionMode(QAbstractItemView::SingleSelection);
    vaOrvoBase_->setColumnWidth(kTick, 44);
    vaOrvoBase_->setColumnWidth(kPicture, 44);
    vaOrvoBase_->setColumnWidth(kName, 220);
    vaOrvoBase_->horizontalHeader()->setStretchLastSection(true);
    vaOrvoBase_->setColumnHidden(kSysFlag, true);
    connect(vaOrvoBase_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (programTicks_ > 0 || item->column() != kTick) return;
        vaOrvoBaseButtonClicked(kTick + 1, item->row() + 1, item->checkState() == Qt::Unchecked ? 0 : 1);
    });
    return tab;
}

QWidget* frmWizard::buildSettingsTab() {
    auto* tab = new QWidget;
    for (int index = 0; index < 3; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(texts::kSetInfo[index]), tab);
        box->setObjectName(arrayName("ckSetInfo", index));
        box->setGeometry(20, 16 + index * 32, 400, 24);
        box->setChecked(true);
        connect(box, &QCheckBox::stateChanged, this, [this, index] { ckSetInfoClicked(index); });
        ckSetInfo_[index] = box;
    }
    for (int index = 0; index < 2; ++index) {
        auto* line = new QFrame(tab);
        line->setObjectName(arrayName("Line2", index));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(index == 0 ? QFrame::Sunken : QFrame::Raised);
        line->setGeometry(20, 116 + index, kPanelSize.width() - 88, 2);
    }
    lblDBFile_ = new QLabel(QString::fromUtf8(texts::kDBFileLabel), tab);
    lblDBFile_->setObjectName(QStringLiteral("lblDBFile"));
    lblDBFile_->setGeometry(20, 134, 90, 24);
    txtDBFile_ = new QLineEdit(tab);
    txtDBFile_->setObjectName(QStringLiteral("txtDBFile"));
    txtDBFile_->setGeometry(110, 134, kPanelSize.width() - 210, 24);
    new FocusLeaveFilter(txtDBFile_, [this] { txtDBFileValidate(); });
    cmdOpenDBFile_ = new QPushButton(tab);
    cmdOpenDBFile_->setObjectName(QStringLiteral("cmdOpenDBFile"));
    cmdOpenDBFile_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdOpenDBFile_->setAutoDefault(false);
    cmdOpenDBFile_->setGeometry(kPanelSize.width() - 96, 134, 28, 24);
    connect(cmdOpenDBFile_, &QPushButton::clicked, this, &frmWizard::cmdOpenDBFileClicked);
    return tab;
}

// The run settings from the store (each with the box's state as the
// default), the step-3 capture, the default database file, then the
// catalogue; each statement skipped on its own when it fails.
void frmWizard::enterCatalogueStep() {
    for (int index = 0; index < 3; ++index)
        orvo::guarded([&] { readCheckState(ckSetInfo_[index], keys::kSetInfo[index]); });
    orvo::guarded([&] { CaptureTransferOptions(); });
    orvo::guarded([&] {
        txtDBFile_->setText(QString::fromStdString(orvo::OrvoBIE::shared().AppFolder) +
                            QString::fromUtf8(texts::kDBFileName));
    });
    orvo::guarded([&] { FillCatalogueGrid(orvo::OpenCatalogue()); });
}

// A propagation still pending runs now, so that the summary and the run
// see every prerequisite ticked. Never keeps the wizard on the step.
bool frmWizard::leaveCatalogueStep() {
    if (tmWizard_->isActive()) tmWizardTimer();
    return false;
}

void frmWizard::FillCatalogueGrid(std::optional<orvo::db::Recordset> rows) {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    try {
        if (!shared.SourceConn || shared.SourceConn->State() != orvo::db::adStateOpen) {
            const orvo::DbConnectInfo& info = shared.SourceInfo;
            orvo::OpenSourceConnection(info.Server, info.Database, info.User, info.Password);
        }
        if (!rows) throw orvo::Failure(91, texts::kNoObject, orvo::texts::kRuntimeSource);
        const std::int32_t count = rows->RecordCount();
        ++programTicks_;
        vaOrvoBase_->setRowCount(count);
        ensureRowCells();
        --programTicks_;
        std::int16_t r = 1;
        while (!rows->Eof()) {
            const orvo::db::Variant& flag = rows->Fields("FSysFlag").Value();
            vaOrvoBase_->setItem(r - 1, kName, staticText(QString::fromStdString(rows->Fields("FName").Value().toText())));
            vaOrvoBase_->setItem(
                r - 1, kKind,
                staticText(QString::fromUtf8(flag.toDouble() != 0 ? texts::kSystemKind : texts::kUserKind)));
            vaOrvoBase_->setItem(r - 1, kSysFlag, staticText(QString::fromStdString(flag.toText())));
            rows->MoveNext();
            ++r;
        }
        vaOrvoBase_->setColumnHidden(kSysFlag, true);
        orvo::LoadBaseItems(*rows);
    } catch (const orvo::Failure& failure) {
        programTicks_ = 0;
        orvo::ReportFailure(failure);
    }
}

void frmWizard::ensureRowCells() {
    for (int row = 0; row < vaOrvoBase_->rowCount(); ++row) {
        if (vaOrvoBase_->item(row, kTick) == nullptr) {
            auto* tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            tick->setCheckState(Qt::Unchecked);
            vaOrvoBase_->setItem(row, kTick, tick);
        }
        if (vaOrvoBase_->item(row, kPicture) == nullptr) vaOrvoBase_->setItem(row, kPicture, staticText({}));
    }
}

void frmWizard::setTick(int row, bool ticked) {
    QTableWidgetItem* cell = vaOrvoBase_->item(row - 1, kTick);
    if (cell == nullptr) throw orvo::Failure(91, texts::kNoObject, orvo::texts::kRuntimeSource);
    ++programTicks_;
    cell->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    --programTicks_;
}

// The select boxes write column 1 only: no picture, no selection flag, no
// propagation.
void frmWizard::ckAllBaseClicked() {
    const bool ticked = ckAllBase_->isChecked();
    ckSysBase_->setChecked(ticked);
    ckUserBase_->setChecked(ticked);
    for (int row = 1; row <= vaOrvoBase_->rowCount(); ++row) setTick(row, ticked);
}

// Rows whose hidden FSysFlag reads as non-zero (SYSTEM) or as zero take
// BOX's state.
void frmWizard::selectByKind(QCheckBox* box, bool system) {
    for (int row = 1; row <= vaOrvoBase_->rowCount(); ++row) {
        const QTableWidgetItem* flag = vaOrvoBase_->item(row - 1, kSysFlag);
        const bool isSystem = flag != nullptr && flag->text().trimmed().toDouble() != 0;
        if (isSystem == system) setTick(row, box->isChecked());
    }
}

void frmWizard::vaOrvoBaseButtonClicked(int column, int row, int state) {
    orvo::BaseItemArray& items = orvo::OrvoBIE::shared().BaseItems;
    if (row < 1 || row > items.count()) return;
    if (!items(row).Required) {
        if (QTableWidgetItem* cell = vaOrvoBase_->item(row - 1, column)) {
            cell->setIcon(BookIcon(state != 0 ? kOpenBookIcon : kClosedBookIcon));
            cell->setData(Qt::UserRole, state != 0 ? kOpenBookIcon : kClosedBookIcon);
        }
    }
    items(row).Selected = state != 0 ? -1 : 0;
    if (!tmWizard_->isActive()) tmWizard_->start();
}

void frmWizard::tmWizardTimer() {
    PropagateAllNeeds();
    tmWizard_->stop();
}

void frmWizard::PropagateAllNeeds() {
    const std::int16_t count = orvo::OrvoBIE::shared().BaseItems.count();
    for (std::int16_t position = 1; position <= count; ++position) PropagateNeeds(position);
}

void frmWizard::PropagateNeeds(std::int16_t i) {
    orvo::BaseItemArray& items = orvo::OrvoBIE::shared().BaseItems;
    if (i < 1 || i > items.count()) return;
    std::string need;
    orvo::guarded([&] { need = trimmed(items(i).FBaseNeed); });
    if (items(i).Required) {
        orvo::guarded([&] { setTick(i, true); });
        return;
    }
    if (need.empty() || !(items(i).Selected || items(i).Propagated)) return;
    while (!need.empty()) {
        const std::optional<std::int16_t> found = needPosition(orvo::PopListItem(need));
        const bool named = found && *found >= 1 && *found <= items.count();
        const std::int16_t p = named ? *found : 0;
        if (named && !items(i).Selected) items(p).Required = 0;
        if (named && !items(i).Required) orvo::guarded([&] { setTick(p, items(i).Selected != 0); });
        items(i).Propagated = items(i).Selected;
        if (named && p < i) PropagateNeeds(p);
        if (named && items(i).Selected) items(p).Required = -1;
    }
}

void frmWizard::ckSetInfoClicked(int index) {
    if (index != 2) return;
    const bool enabled = ckSetInfo_[2]->checkState() != Qt::Unchecked;
    lblDBFile_->setEnabled(enabled);
    txtDBFile_->setEnabled(enabled);
    cmdOpenDBFile_->setEnabled(enabled);
}

void frmWizard::cmdOpenDBFileClicked() {
    if (openFileDialog) txtDBFile_->setText(openFileDialog(txtDBFile_->text(), qtFileFilter(texts::kDBFileFilter)));
    orvo::OrvoBIE::shared().DbFilePath = txtDBFile_->text().toStdString();
}

void frmWizard::txtDBFileValidate() { orvo::OrvoBIE::shared().DbFilePath = txtDBFile_->text().toStdString(); }
