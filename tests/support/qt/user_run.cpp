#include "tests/support/qt/user_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace orvo::test {
namespace {

QString arrayName(const char* name, int index) { return QString("%1(%2)").arg(name).arg(index); }

// Drives one run. The watcher's tick looks at the active modal window: the
// wizard is driven within one tick up to step 5, whose Finish is pressed
// after the tick has returned (the progress dialog's modal loop must not
// run inside the watcher, or the watcher would wait for itself); the
// progress dialog is watched tick by tick until OK is enabled.
class Driver {
public:
    explicit Driver(const UserRun& run) : run_(run) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(20);
    }

    std::vector<std::string> finish() {
        timer_.stop();
        if (!wizardSeen_)
            problems_.push_back("the wizard was not shown");
        else if (run_.finish && stepsDone_ && !runEnded_)
            problems_.push_back("the end of the run was not seen");
        return problems_;
    }

private:
    void tick() {
        try {
            look();
        } catch (const std::exception& failure) {
            problems_.push_back(failure.what());
        }
    }

    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box == lastBox_) return;
            lastBox_ = box;
            problems_.push_back("box: " + box->windowTitle().toStdString() + "|" + box->text().toStdString());
            if (QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                button->click();
            else
                box->reject();
        } else if (modal->objectName() == "frmWizard" && !wizardSeen_) {
            wizardSeen_ = true;
            driveWizard(*modal);
        } else if (modal->objectName() == "frmConfirm" && !runEnded_) {
            watchProgress(*modal);
        }
    }

    template <class Control>
    Control* find(const QWidget& window, const QString& name) {
        auto* found = window.findChild<Control*>(name);
        if (found == nullptr) throw std::runtime_error("no control " + name.toStdString());
        return found;
    }

    // Steps 0 to 5 as the user goes through them; a step that is not
    // reached, or a control that is missing, cancels the wizard.
    void driveWizard(QWidget& wizard) {
        try {
            for (int step = 0; step <= 5; ++step) {
                if (stepOnView(wizard) != step) {
                    problems_.push_back("Next did not reach step " + std::to_string(step) +
                                        " (on view: " + std::to_string(stepOnView(wizard)) + ")");
                    find<QPushButton>(wizard, "cmdNav(1)")->click();
                    return;
                }
                doStep(wizard, step);
                if (run_.stepDone) run_.stepDone(wizard, step);
                if (step < 5) QTest::mouseClick(find<QPushButton>(wizard, "cmdNav(3)"), Qt::LeftButton);
            }
            stepsDone_ = true;
            QPushButton* last = find<QPushButton>(wizard, run_.finish ? "cmdNav(4)" : "cmdNav(1)");
            QMetaObject::invokeMethod(last, &QPushButton::click, Qt::QueuedConnection);
        } catch (const std::exception& failure) {
            problems_.push_back(failure.what());
            if (auto* cancel = wizard.findChild<QPushButton*>("cmdNav(1)")) cancel->click();
        }
    }

    void doStep(QWidget& wizard, int step) {
        switch (step) {
        case 1: fillSide(wizard, 0, run_.source); break;
        case 2: fillSide(wizard, 1, run_.target); break;
        case 3: pickMode(wizard); break;
        case 4: tickRows(wizard); break;
        default: break;
        }
    }

    // The user and password typed over what the boxes held (Refresh logs
    // in with them), the server typed, the databases listed by Refresh and
    // one picked from the list.
    void fillSide(QWidget& wizard, int side, const ConnectionEntry& entry) {
        for (const auto& [name, text] : {std::pair{"txtUser", entry.user}, std::pair{"txtPW", entry.password}}) {
            auto* box = find<QLineEdit>(wizard, arrayName(name, side));
            box->clear();
            QTest::keyClicks(box, QString::fromStdString(text));
        }
        find<QComboBox>(wizard, arrayName("cbServer", side))->setEditText(QString::fromStdString(entry.server));
        QTest::mouseClick(find<QPushButton>(wizard, arrayName("cmdRefresh", side)), Qt::LeftButton);
        auto* database = find<QComboBox>(wizard, arrayName("cbDatabase", side));
        const int listed = database->findText(QString::fromStdString(entry.database));
        if (listed < 0) throw std::runtime_error("Refresh did not list " + entry.database);
        database->setCurrentIndex(listed);
    }

    void pickMode(QWidget& wizard) {
        auto* option = find<QAbstractButton>(wizard, QString::fromStdString(run_.mode));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
        if (!option->isChecked()) throw std::runtime_error(run_.mode + " could not be picked");
    }

    // Each row ticked by the keyboard, then the one propagation run that
    // the ticks start left to finish, so that its ticks are on view.
    void tickRows(QWidget& wizard) {
        auto* grid = find<QTableWidget>(wizard, "vaOrvoBase");
        for (const int row : run_.ticks) {
            if (row < 1 || row > grid->rowCount()) throw std::runtime_error("no grid row " + std::to_string(row));
            grid->setFocus();
            grid->setCurrentCell(row - 1, 0);
            QTest::keyClick(grid, Qt::Key_Space);
        }
        auto* propagation = find<QTimer>(wizard, "tmWizard");
        if (!QTest::qWaitFor([&] { return !propagation->isActive(); }, 10000))
            throw std::runtime_error("the propagation did not run");
        // The user looks at what got ticked, from the first ticked row on.
        grid->setCurrentCell(-1, -1);
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0)->checkState() == Qt::Checked) {
                grid->scrollToItem(grid->item(row, 0), QAbstractItemView::PositionAtTop);
                break;
            }
    }

    void watchProgress(QWidget& dialog) {
        auto* ok = find<QPushButton>(dialog, "cmdOK");
        if (!ok->isEnabled()) return;
        runEnded_ = true;
        if (run_.runEnded) run_.runEnded(dialog);
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    const UserRun& run_;
    QTimer timer_;
    std::vector<std::string> problems_;
    QPointer<QMessageBox> lastBox_;
    bool wizardSeen_ = false;
    bool stepsDone_ = false;
    bool runEnded_ = false;
};

}  // namespace

int stepOnView(const QWidget& wizard) {
    for (int step = 0; step < 6; ++step) {
        auto* panel = wizard.findChild<QWidget*>(arrayName("fraStep", step));
        if (panel != nullptr && panel->isEnabled()) return step;
    }
    return -1;
}

std::vector<std::string> driveUserRun(const UserRun& run, const std::function<void()>& start) {
    Driver driver(run);
    start();
    return driver.finish();
}

}  // namespace orvo::test
