// orvo-screenshots FOLDER: pictures of the wizard's six steps, of the
// database file's dialog and of the progress dialog after a run, for the
// documentation. Starts orvo-sandbox over a temporary folder with a random
// sa password on an ephemeral port, loads the sample source and target sets
// into two databases with long names (as account sets are often named),
// loads the component's shared library as a host does ($ORVO_COMPONENT_DIR,
// else the build tree's component folder) and drives Show offscreen as a
// user would: both connections filled, replace kept, the bills of material
// ticked (the materials, their units and accounts follow), the file dialog
// opened and cancelled, Finish, and OK once the run has ended. Writes
// FOLDER/step0.png … step5.png, FOLDER/step1_wait.png (step 1 waiting for a
// server that does not answer), FOLDER/install.png (the question before
// the catalogue is installed in the source), FOLDER/filedialog.png and
// FOLDER/progress.png; settings and state stay in the temporary folder, the
// sandbox stops at the end. Exit status 1 when
// anything on the way fails (the reasons on standard error), 2 for wrong
// usage.
#include <dlfcn.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "face/orvo_base_ie.h"
#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/qt/user_folders.h"
#include "tests/support/qt/user_run.h"
#include "tests/support/sandbox_process.h"
#include "tests/support/silent_server.h"

namespace {

// The component as a host finds it; throws when it cannot be loaded.
OrvoBaseIE_ShowFunction loadShow() {
    const char* folder = std::getenv("ORVO_COMPONENT_DIR");
    const std::string library =
        std::string(folder != nullptr ? folder : ORVO_DEFAULT_COMPONENT_DIR) + "/libOrvoBaseImpExp.so";
    void* component = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (component == nullptr) throw std::runtime_error(dlerror());
    auto show = reinterpret_cast<OrvoBaseIE_ShowFunction>(dlsym(component, "OrvoBaseIE_Show"));
    if (show == nullptr) throw std::runtime_error("no OrvoBaseIE_Show in " + library);
    return show;
}

// WIDGET as it is drawn, saved as FOLDER/NAME.png.
void save(QWidget& widget, const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path file = folder / (name + ".png");
    if (!widget.grab().save(QString::fromStdString(file.string()), "PNG"))
        throw std::runtime_error("cannot write " + file.string());
}

// The database file's dialog of step 4, opened by its button on the
// settings tab, saved as FOLDER/filedialog.png and cancelled; the wizard is
// left on the first tab as it was.
void saveFileDialog(QWidget& wizard, const std::filesystem::path& folder) {
    auto* tabs = wizard.findChild<QTabWidget*>("sstOrvoBase");
    auto* button = wizard.findChild<QPushButton*>("cmdOpenDBFile");
    if (tabs == nullptr || button == nullptr) throw std::runtime_error("no cmdOpenDBFile on step 4");
    tabs->setCurrentIndex(1);
    QTimer watch;
    watch.setInterval(50);
    int looks = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && dialog->objectName() == "cdlgOpenFile") {
            watch.stop();
            save(*dialog, folder, "filedialog");
            dialog->close();
        } else if (++looks > 200) {
            watch.stop();
            std::cerr << "orvo-screenshots: the file dialog did not open\n";
        }
    });
    watch.start();
    button->click();
    tabs->setCurrentIndex(0);
}

// Step 1 waiting for SILENT: its server typed into cbServer(0), the
// refresh pressed, the wizard with its wait box saved as
// FOLDER/step1_wait.png once the box shows, then the wait cancelled and the
// server box as it was.
void saveWaiting(QWidget& wizard, const orvo::test::SilentServer& silent, const std::filesystem::path& folder) {
    auto* server = wizard.findChild<QComboBox*>("cbServer(0)");
    auto* refresh = wizard.findChild<QPushButton*>("cmdRefresh(0)");
    if (server == nullptr || refresh == nullptr) throw std::runtime_error("no cbServer(0) on step 1");
    const QString typed = server->currentText();
    server->setEditText(QString::fromStdString(silent.name()));
    QTimer watch;
    int looks = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = wizard.findChild<QProgressDialog*>("dlgConnecting");
        if (box != nullptr && box->isVisible()) {
            watch.stop();
            QPixmap picture = wizard.grab();
            QPainter painter(&picture);
            // Offscreen windows have no window manager to place the box:
            // drawn over the middle of the wizard, as a desktop shows it.
            const QPixmap shown = box->grab();
            painter.drawPixmap((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown);
            painter.end();
            const std::filesystem::path file = folder / "step1_wait.png";
            if (!picture.save(QString::fromStdString(file.string()), "PNG"))
                std::cerr << "orvo-screenshots: cannot write " << file << '\n';
            if (auto* cancel = box->findChild<QPushButton*>()) cancel->click();
        } else if (++looks > 400) {
            watch.stop();
            std::cerr << "orvo-screenshots: the wait box did not show\n";
        }
    });
    watch.start(50);
    refresh->click();
    server->setEditText(typed);
}

// The question that a first run's Next from step 3 asks before the
// catalogue is installed in the source (the sample sets carry none): saved
// as FOLDER/install.png and answered Yes, as such a user does. Watches from
// a timer of its own on WIZARD, as the driver waits inside its click.
void answerInstallQuestion(QWidget& wizard, const std::filesystem::path& folder) {
    auto* watch = new QTimer(&wizard);
    auto looks = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, [watch, looks, folder] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && box->text().contains("t_SysBaseImpExp")) {
            watch->deleteLater();
            watch->stop();
            save(*box, folder, "install");
            box->defaultButton()->click();
        } else if (++*looks > 400) {
            watch->deleteLater();
            watch->stop();
            std::cerr << "orvo-screenshots: step 4 asked nothing before installing the catalogue\n";
        }
    });
    watch->start(50);
}

int screenshots(const std::filesystem::path& folder) {
    using namespace orvo::test;
    if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        throw std::runtime_error("no font with Chinese glyphs (scripts/setup installs fonts-wqy-zenhei)");
    // The component writes its scripts in the locale's code set.
    if (std::setlocale(LC_ALL, "zh_CN.UTF-8") == nullptr)
        throw std::runtime_error("locale zh_CN.UTF-8 missing (scripts/setup makes it)");
    std::filesystem::create_directories(folder);

    TempDir home;
    pointUserFoldersAt(home.path());
    odbcEnvironment();
    SandboxProcess sandbox(home.path() / "data", randomPassword());
    const std::string source = "OrvoSource_AIS20050101093045";
    const std::string target = "OrvoTarget_AIS20061231235959";
    loadAccountSet(sandbox, source, AccountSet::Source);
    loadAccountSet(sandbox, target, AccountSet::Target);
    const OrvoBaseIE_ShowFunction show = loadShow();

    // A short login timeout: the cancelled wait's worker ends soon after.
    std::filesystem::create_directories(home.path() / "config" / "OrvoBaseIE");
    std::ofstream(home.path() / "config" / "OrvoBaseIE" / "OrvoBaseIE.ini") << "[OrvoBaseImpExp]\nLoginTimeout=2\n";
    const SilentServer silent;

    const std::string server = "127.0.0.1," + std::to_string(sandbox.port());
    UserRun run;
    run.source = {server, source, "sa", sandbox.password()};
    run.target = {server, target, "sa", sandbox.password()};
    run.ticks = {5};
    run.stepDone = [&](QWidget& wizard, int step) {
        save(wizard, folder, "step" + std::to_string(step));
        if (step == 1) saveWaiting(wizard, silent, folder);
        if (step == 3) answerInstallQuestion(wizard, folder);
        if (step == 4) saveFileDialog(wizard, folder);
    };
    run.runEnded = [&](QWidget& dialog) { save(dialog, folder, "progress"); };
    int result = ORVOBASEIE_FAILED;
    const std::vector<std::string> problems = driveUserRun(run, [&] { result = show(); });
    for (const std::string& problem : problems) std::cerr << "orvo-screenshots: " << problem << '\n';
    if (result != ORVOBASEIE_DONE) std::cerr << "orvo-screenshots: Show ended with " << result << '\n';
    return problems.empty() && result == ORVOBASEIE_DONE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvo-screenshots FOLDER\n";
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    try {
        return screenshots(argv[1]);
    } catch (const std::exception& failure) {
        std::cerr << "orvo-screenshots: " << failure.what() << '\n';
        return 1;
    }
}
