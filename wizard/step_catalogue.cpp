#include "wizard/step_catalogue.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "catalogue/catalogue.h"
#include "catalogue/item_selection.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/shielded.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/book_icons.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

namespace orvo::wizard {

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

// The database file is written by the run, so the dialog is a save
// dialog; whether to replace an existing file is asked by the step itself,
// in its own words, so the dialog's own question is turned off.
QString showOpenFileDialog(QWidget* parent, const QString& fileName, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("cdlgOpenFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return fileName;
    return dialog.selectedFiles().constFirst();
}

QTableWidgetItem* staticText(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

CatalogueStep::CatalogueStep(QWidget* form, SettingsStore& settings) : QWidget(form), settings_(settings) {
    addStepHeading(this, texts::kCatalogueTitle, 11, texts::kCatalogueSubtitle, 7);

    sstOrvoBase_ = new QTabWidget(this);
    sstOrvoBase_->setObjectName(QStringLiteral("sstOrvoBase"));
    // Down to the panel's foot, so that the grid shows as many rows as fit.
    sstOrvoBase_->setGeometry(20, 66, kPanelSize.width() - 40, kPanelSize.height() - 66 - 4);
    sstOrvoBase_->addTab(buildSelectionTab(), QString::fromUtf8(texts::kCatalogueTabs[0]));
    sstOrvoBase_->addTab(buildSettingsTab(), QString::fromUtf8(texts::kCatalogueTabs[1]));
    sstOrvoBase_->setCurrentIndex(0);

    tmWizard_ = new QTimer(this);
    tmWizard_->setObjectName(QStringLiteral("tmWizard"));
    tmWizard_->setInterval(kTimerInterval);
    connect(tmWizard_, &QTimer::timeout, this, orvo::shielded([this] { tmWizardTimer(); }));
    openFileDialog = [this](const QString& fileName, const QString& filter) {
        return showOpenFileDialog(window(), fileName, filter);
    };
}

// Frame2 keeps a gap in its top edge for a title of blanks as wide as
// ckAllBase, which stands in that gap with no background of its own, as a
// check box in a frame's caption does; Picture1 with the grid takes the
// rest of the tab's height.
QWidget* CatalogueStep::buildSelectionTab() {
    auto* tab = new QWidget;
    auto* frame = new QGroupBox(tab);
    frame->setObjectName(QStringLiteral("Frame2"));
    ckAllBase_ = new QCheckBox(QString::fromUtf8(texts::kAllBase), frame);
    ckAllBase_->setObjectName(QStringLiteral("ckAllBase"));
    const QSize allSize = ckAllBase_->sizeHint();
    const int blank = std::max(1, frame->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    frame->setTitle(QString((allSize.width() + blank - 1) / blank, QLatin1Char(' ')));
    QStyleOptionGroupBox title;
    title.initFrom(frame);
    title.rect = QRect(0, 0, kPanelSize.width(), 50);
    title.text = frame->title();
    title.lineWidth = 1;
    title.textAlignment = Qt::AlignLeft;
    title.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &title, QStyle::SC_GroupBoxLabel, frame);
    ckAllBase_->setGeometry(label.left(), std::max(0, label.center().y() - allSize.height() / 2), allSize.width(),
                            allSize.height());
    ckSysBase_ = new QCheckBox(QString::fromUtf8(texts::kSysBase), frame);
    ckSysBase_->setObjectName(QStringLiteral("ckSysBase"));
    ckSysBase_->setGeometry(12, label.bottom() + 4, 220, 22);
    ckUserBase_ = new QCheckBox(QString::fromUtf8(texts::kUserBase), frame);
    ckUserBase_->setObjectName(QStringLiteral("ckUserBase"));
    ckUserBase_->setGeometry(260, label.bottom() + 4, 220, 22);
    frame->setFixedHeight(label.bottom() + 4 + 22 + 6);
    connect(ckAllBase_, &QCheckBox::toggled, this, orvo::shielded([this] { ckAllBaseClicked(); }));
    connect(ckSysBase_, &QCheckBox::toggled, this, orvo::shielded([this] { selectByKind(ckSysBase_, true); }));
    connect(ckUserBase_, &QCheckBox::toggled, this, orvo::shielded([this] { selectByKind(ckUserBase_, false); }));

    auto* picture = new QWidget(tab);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(6);
    column->addWidget(frame);
    column->addWidget(picture, 1);

    vaOrvoBase_ = new QTableWidget(0, kColumns, picture);
    vaOrvoBase_->setObjectName(QStringLiteral("vaOrvoBase"));
    auto* fill = new QVBoxLayout(picture);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(vaOrvoBase_);
    // Rows as high as the text needs, so that the grid shows more of them.
    vaOrvoBase_->verticalHeader()->setMinimumSectionSize(vaOrvoBase_->fontMetrics().height() + 2);
    vaOrvoBase_->verticalHeader()->setDefaultSectionSize(vaOrvoBase_->fontMetrics().height() + 4);
    QStringList headers;
    for (const char* header : texts::kGridHeaders) headers << QString::fromUtf8(header);
    vaOrvoBase_->setHorizontalHeaderLabels(headers);
    vaOrvoBase_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vaOrvoBase_->setSelectionMode(QAbstractItemView::SingleSelection);
    vaOrvoBase_->setColumnWidth(kTick, 44);
    // The state picture, and beside it the note of a prerequisite's holder.
    vaOrvoBase_->setColumnWidth(kPicture, 150);
    vaOrvoBase_->setColumnWidth(kName, 180);
    vaOrvoBase_->horizontalHeader()->setStretchLastSection(true);
    vaOrvoBase_->setColumnHidden(kSysFlag, true);
    connect(vaOrvoBase_, &QTableWidget::itemChanged, this, orvo::shielded([this](QTableWidgetItem* item) {
                if (programTicks_ > 0 || item->column() != kTick) return;
                vaOrvoBaseButtonClicked(kTick + 1, item->row() + 1, item->checkState() == Qt::Unchecked ? 0 : 1);
            }));
    return tab;
}

QWidget* CatalogueStep::buildSettingsTab() {
    auto* tab = new QWidget;
    for (int index = 0; index < 3; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(texts::kSetInfo[index]), tab);
        box->setObjectName(arrayName("ckSetInfo", index));
        box->setGeometry(20, 16 + index * 32, 400, 24);
        box->setChecked(true);
        connect(box, &QCheckBox::stateChanged, this, orvo::shielded([this, index] { ckSetInfoClicked(index); }));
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
    connect(cmdOpenDBFile_, &QPushButton::clicked, this, orvo::shielded([this] { cmdOpenDBFileClicked(); }));
    return tab;
}

void CatalogueStep::enter() {
    for (int index = 0; index < 3; ++index) orvo::guarded([&] { readSetInfo(index); });
    orvo::guarded([&] {
        txtDBFile_->setText(QString::fromStdString(orvo::OrvoBIE::shared().AppFolder) +
                            QString::fromUtf8(texts::kDBFileName));
    });
    orvo::guarded([&] {
        declined_ = false;
        std::optional<orvo::db::Recordset> rows =
            orvo::OpenCatalogue(true, nullptr, [this](const orvo::CatalogueOrigin& planned) {
                declined_ = !askToInstall(planned);
                return !declined_;
            });
        if (declined_)
            showNoItems();
        else
            FillCatalogueGrid(std::move(rows));
    });
}

// Without the catalogue there is nothing to choose, and a run would copy
// nothing: the step stays until the user agrees or cancels.
bool CatalogueStep::leave() {
    if (declined_) {
        orvo::ShowMessage(texts::kNoCatalogue, orvo::ui::style::Information);
        return true;
    }
    if (tmWizard_->isActive()) tmWizardTimer();
    return false;
}

// The source belongs to the user: before the catalogue table is made or
// replaced there, the user reads what will happen (the replaced items
// named, the first of them when there are many) and decides.
bool CatalogueStep::askToInstall(const orvo::CatalogueOrigin& planned) {
    constexpr std::size_t kListed = 15;
    const orvo::DbConnectInfo& source = orvo::OrvoBIE::shared().SourceInfo;
    std::string text = texts::kInstallHead + source.Server + texts::kInstallMiddle + source.Database;
    if (planned.kind == orvo::CatalogueOrigin::Kind::Replaced) {
        text += texts::kInstallOlder;
        for (std::size_t at = 0; at < planned.olderItems.size() && at < kListed; ++at)
            text += texts::kInstallItemIndent + planned.olderItems[at] + orvo::texts::kCrLf;
        if (planned.olderItems.size() > kListed)
            text += texts::kInstallMoreHead + std::to_string(planned.olderItems.size()) + texts::kInstallMoreTail;
    } else {
        text += texts::kInstallMissing;
    }
    text += texts::kInstallQuestion;
    return orvo::ui::messages().show(text, orvo::texts::kMessageTitle,
                                     orvo::ui::style::YesNo + orvo::ui::style::Question) == orvo::ui::Answer::Yes;
}

void CatalogueStep::showNoItems() {
    orvo::OrvoBIE::shared().BaseItems.clear();
    selection_.reload();
    vaOrvoBase_->setRowCount(0);
}

bool CatalogueStep::setInfoTicked(int index) const { return ckSetInfo_[index]->checkState() != Qt::Unchecked; }

QString CatalogueStep::setInfoText(int index) const {
    switch (ckSetInfo_[index]->checkState()) {
    case Qt::Unchecked: return QStringLiteral("0");
    case Qt::PartiallyChecked: return QStringLiteral("2");
    case Qt::Checked: break;
    }
    return QStringLiteral("1");
}

void CatalogueStep::saveSettings() {
    for (int index = 0; index < 3; ++index) settings_.write(keys::kSetInfo[index], setInfoText(index));
}

QString CatalogueStep::dbFile() const { return txtDBFile_->text(); }

std::vector<std::pair<int, QString>> CatalogueStep::commitSelection() {
    selection_.commit();
    std::vector<std::pair<int, QString>> chosen;
    for (int row = 1; row <= vaOrvoBase_->rowCount() && row <= selection_.count(); ++row) {
        if (!selection_.ticked(row)) continue;
        const QTableWidgetItem* name = vaOrvoBase_->item(row - 1, kName);
        chosen.emplace_back(row, name != nullptr ? name->text() : QString());
    }
    return chosen;
}

void CatalogueStep::readSetInfo(int index) {
    bool number = false;
    const double value = settings_.read(keys::kSetInfo[index], setInfoText(index)).trimmed().toDouble(&number);
    if (!number) return;
    QCheckBox* box = ckSetInfo_[index];
    if (value == 0)
        box->setCheckState(Qt::Unchecked);
    else if (value == 1)
        box->setCheckState(Qt::Checked);
    else if (value == 2)
        box->setCheckState(Qt::PartiallyChecked);
}

// The rows are read whole before anything is shown, so that a failure
// leaves the grid and BaseItems as they were.
void CatalogueStep::FillCatalogueGrid(std::optional<orvo::db::Recordset> rows) {
    try {
        orvo::reopenSourceConnection();
        if (!rows) throw orvo::Failure(91, texts::kNoObject, orvo::texts::kRuntimeSource);
        struct Row {
            QString name;
            bool system;
            QString flag;
        };
        std::vector<Row> read;
        for (; !rows->Eof(); rows->MoveNext()) {
            const orvo::db::Variant& flag = rows->Fields("FSysFlag").Value();
            read.push_back({QString::fromStdString(rows->Fields("FName").Value().toText()), flag.toDouble() != 0,
                            QString::fromStdString(flag.toText())});
        }
        orvo::LoadBaseItems(*rows);
        selection_.reload();
        ++programTicks_;
        vaOrvoBase_->setRowCount(selection_.count());
        for (int r = 0; r < selection_.count() && r < static_cast<int>(read.size()); ++r) {
            const Row& row = read[static_cast<std::size_t>(r)];
            vaOrvoBase_->setItem(r, kName, staticText(row.name));
            vaOrvoBase_->item(r, kName)->setToolTip(tablesTip(r + 1));
            vaOrvoBase_->setItem(r, kKind,
                                 staticText(QString::fromUtf8(row.system ? texts::kSystemKind : texts::kUserKind)));
            vaOrvoBase_->setItem(r, kSysFlag, staticText(row.flag));
        }
        --programTicks_;
        vaOrvoBase_->setColumnHidden(kSysFlag, true);
        showSelection();
    } catch (const orvo::Failure& failure) {
        programTicks_ = 0;
        orvo::reportFailure(failure);
    }
}

// Column 1 and 2 of every row as the selection model has them, and the
// prerequisites' holder as a tip; cells made for rows that lack them.
void CatalogueStep::showSelection() {
    const orvo::BaseItemArray& items = orvo::OrvoBIE::shared().BaseItems;
    ++programTicks_;
    for (int row = 1; row <= vaOrvoBase_->rowCount() && row <= selection_.count(); ++row) {
        QTableWidgetItem* tick = vaOrvoBase_->item(row - 1, kTick);
        if (tick == nullptr) {
            tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            vaOrvoBase_->setItem(row - 1, kTick, tick);
        }
        tick->setCheckState(selection_.ticked(row) ? Qt::Checked : Qt::Unchecked);
        const int holder = selection_.neededBy(row);
        tick->setToolTip(holder == 0 ? QString()
                                     : QString::fromUtf8(texts::kRequiredBy) + QString::number(holder) + ' ' +
                                           QString::fromStdString(items(holder).FName) +
                                           QString::fromUtf8(texts::kRequiredByEnd));
        QTableWidgetItem* picture = vaOrvoBase_->item(row - 1, kPicture);
        if (picture == nullptr) {
            picture = staticText({});
            vaOrvoBase_->setItem(row - 1, kPicture, picture);
        }
        // Why the program holds the tick, on the row itself.
        picture->setText(holder == 0 ? QString()
                                     : QString::fromUtf8(texts::kNeededByNote) + itemName(holder) +
                                           QString::fromUtf8(texts::kNeededByNoteEnd));
        const orvo::ClickMark mark = selection_.mark(row);
        const int icon = mark == orvo::ClickMark::Ticked     ? kOpenBookIcon
                         : mark == orvo::ClickMark::Unticked ? kClosedBookIcon
                                                             : 0;
        picture->setIcon(BookIcon(icon));
        picture->setData(Qt::UserRole, icon);
    }
    --programTicks_;
}

// The select boxes choose as the user does: the rows and their Selected
// take the box's state, and a propagation run follows as after a click.
void CatalogueStep::ckAllBaseClicked() {
    const bool ticked = ckAllBase_->isChecked();
    ckSysBase_->setChecked(ticked);
    ckUserBase_->setChecked(ticked);
    selection_.chooseAll(ticked);
    selectionChanged();
}

void CatalogueStep::selectByKind(QCheckBox* box, bool system) {
    selection_.chooseKind(system, box->isChecked());
    selectionChanged();
}

// Unticking a row that a chosen item needs is undone by the next run; the
// user is told which item holds it, once per click.
void CatalogueStep::vaOrvoBaseButtonClicked(int, int row, int state) {
    const int holder = row >= 1 && row <= selection_.count() ? selection_.neededBy(row) : 0;
    selection_.click(row, state != 0);
    selectionChanged();
    if (state == 0 && holder != 0)
        orvo::ui::messages().show(texts::kStillNeededHead + itemName(row).toStdString() + texts::kStillNeededMiddle +
                                      itemName(holder).toStdString() + texts::kStillNeededTail +
                                      itemName(holder).toStdString() + texts::kStillNeededEnd,
                                  orvo::texts::kMessageTitle, orvo::ui::style::OkOnly + orvo::ui::style::Information);
}

// "数据表：" + the item's master table, and its detail table when it has
// one.
QString CatalogueStep::tablesTip(int row) const {
    const orvo::BaseItemInfo& item = orvo::OrvoBIE::shared().BaseItems(row);
    QString tip = QString::fromUtf8(texts::kTablesTip) + QString::fromStdString(item.FMaster).trimmed();
    const QString slave = QString::fromStdString(item.FSlave).trimmed();
    if (!slave.isEmpty()) tip += QString::fromUtf8(texts::kTablesTipSeparator) + slave;
    return tip;
}

QString CatalogueStep::itemName(int row) const {
    return QString::fromStdString(orvo::OrvoBIE::shared().BaseItems(row).FName).trimmed();
}

void CatalogueStep::selectionChanged() {
    showSelection();
    if (!tmWizard_->isActive()) tmWizard_->start();
}

void CatalogueStep::tmWizardTimer() {
    PropagateAllNeeds();
    tmWizard_->stop();
}

void CatalogueStep::PropagateAllNeeds() {
    selection_.propagate();
    showSelection();
}

void CatalogueStep::ckSetInfoClicked(int index) {
    if (index != 2) return;
    const bool enabled = ckSetInfo_[2]->checkState() != Qt::Unchecked;
    lblDBFile_->setEnabled(enabled);
    txtDBFile_->setEnabled(enabled);
    cmdOpenDBFile_->setEnabled(enabled);
}

// The progress dialog deletes the database file before the run: a file
// that exists already and was not the box's name is taken only when the
// user agrees to replace it, as a save dialog asks; No keeps the name the
// box had.
void CatalogueStep::cmdOpenDBFileClicked() {
    if (openFileDialog) {
        const QString chosen = openFileDialog(txtDBFile_->text(), qtFileFilter(texts::kDBFileFilter));
        if (chosen == txtDBFile_->text() || !QFileInfo::exists(chosen) ||
            orvo::ui::messages().show(
                texts::kReplaceFileHead + QDir::toNativeSeparators(chosen).toStdString() + texts::kReplaceFileTail,
                orvo::texts::kMessageTitle,
                orvo::ui::style::YesNo + orvo::ui::style::Exclamation) == orvo::ui::Answer::Yes)
            txtDBFile_->setText(chosen);
    }
    orvo::OrvoBIE::shared().DbFilePath = txtDBFile_->text().toStdString();
}

void CatalogueStep::txtDBFileValidate() { orvo::OrvoBIE::shared().DbFilePath = txtDBFile_->text().toStdString(); }

}  // namespace orvo::wizard
