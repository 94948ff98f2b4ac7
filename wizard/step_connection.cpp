// Steps 1 and 2, the source (side 0) and the target (side 1) connection:
// the boxes of each side and what entering and leaving the step does.
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>

#include "core/guarded.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

namespace {

constexpr int kTitleLabel[2] = {4, 6};
constexpr int kSubtitleLabel[2] = {8, 9};
constexpr int kLabelLeft = 60, kBoxLeft = 170, kBoxWidth = 300, kRowHeight = 24, kRowGap = 38;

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
    auto* title = new QLabel(QString::fromUtf8(texts::kSideTitle[side]), panel);
    title->setObjectName(arrayName("lblStep", kTitleLabel[side]));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(20, 12, kPanelSize.width() - 40, kRowHeight);
    auto* subtitle = new QLabel(QString::fromUtf8(texts::kSideSubtitle[side]), panel);
    subtitle->setObjectName(arrayName("lblStep", kSubtitleLabel[side]));
    subtitle->setGeometry(40, 40, kPanelSize.width() - 60, kRowHeight);

    int top = 90;
    addLabel(panel, texts::kDbTypeLabel, arrayName("lblDBType", side), top);
    cbDbType_[side] = addComboBox(panel, arrayName("cbDbType", side), texts::kDbType, top);
    top += kRowGap;
    addLabel(panel, texts::kServerLabel, arrayName("lblServer", side), top);
    cbServer_[side] = addComboBox(panel, arrayName("cbServer", side), texts::kDefaultServer, top);
    top += kRowGap;
    addLabel(panel, texts::kDatabaseLabel, arrayName("lblDatabase", side), top);
    cbDatabase_[side] = addComboBox(panel, arrayName("cbDatabase", side),
                                    side == 0 ? texts::kDefaultSourceDatabase : texts::kDefaultTargetDatabase, top);
    top += kRowGap;
    addLabel(panel, texts::kUserLabel, arrayName("lblUser", side), top);
    txtUser_[side] = addTextBox(panel, arrayName("txtUser", side), texts::kDefaultUser, top);
    top += kRowGap;
    addLabel(panel, texts::kPasswordLabel, arrayName("lblPW", side), top);
    txtPW_[side] = addTextBox(panel, arrayName("txtPW", side), "", top);
    txtPW_[side]->setEchoMode(QLineEdit::Password);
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

bool frmWizard::leaveConnectionStep(int) { return false; }
