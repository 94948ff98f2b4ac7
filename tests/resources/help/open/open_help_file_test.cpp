// Opening the help file: opened, missing, no viewer, each told at most once
// with its text pinned; the desktop's association found the way xdg-open
// finds it; and the launcher starting a viewer found on PATH, or none.
#include "wizard/help_file.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ui/scripted_ui.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the scope and restores them after.
class ScopedEnvironment {
public:
    // Saves the original value only on the first set of a name, so setting it twice still restores
    // the value from before the test.
    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // An unset variable is remembered as nullopt, so the destructor unsets it instead of
            // leaving it empty.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Writes the text as given, after creating any missing parent folders.
    std::ofstream(path, std::ios::binary) << text;
}

// A desktop of its own: empty XDG folders, a PATH of one empty folder, and
// the scripted message service.
class HelpDesktop : public testing::Test {
protected:
    HelpDesktop() {
        // The process id and test name keep concurrent runs and tests apart; remove_all first
        // clears anything left by an earlier run of the same test.
        root = fs::temp_directory_path() / ("orvo-help-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* folder : {"home", "config", "config-dirs", "data", "data-dirs", "bin", "help"})
            fs::create_directories(root / folder);
        // Every XDG lookup points inside root, so only files a test writes count as associations;
        // PATH is one empty folder, so no real viewer or xdg-open is found unless fakeProgram puts
        // one there.
        environment.set("HOME", (root / "home").string());
        environment.set("XDG_CONFIG_HOME", (root / "config").string());
        environment.set("XDG_CONFIG_DIRS", (root / "config-dirs").string());
        environment.set("XDG_DATA_HOME", (root / "data").string());
        environment.set("XDG_DATA_DIRS", (root / "data-dirs").string());
        environment.set("PATH", (root / "bin").string());
    }
    // Members are destroyed after this body in reverse order: services, pump and messages, then
    // the environment restores the variables.
    ~HelpDesktop() override { fs::remove_all(root); }

    std::string helpFolder() const { return (root / "help").string() + "/"; }
    // The folder keeps its trailing slash, and this full path is what the launcher and the
    // messages are expected to carry.
    std::string helpPath() const { return helpFolder() + "OrvoHelp.chm"; }

    // A program NAME on PATH that writes its first argument to a file and
    // returns; the file's path.
    fs::path fakeProgram(const std::string& name) {
        const fs::path out = root / (name + ".out");
        // The script writes to a .part file and renames it, so waitForFile never sees a
        // half-written result; owner_all makes the script executable.
        writeFile(root / "bin" / name, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + ".part'\n/bin/mv '" +
                                           out.string() + ".part' '" + out.string() + "'\n");
        fs::permissions(root / "bin" / name, fs::perms::owner_all);
        return out;
    }

    fs::path root;
    ScopedEnvironment environment;
    ui::ScriptedMessageService messages;
    ui::CountingEventPump pump;
    // Declared after messages and pump, so both exist while it is built and outlive it when it is
    // destroyed.
    ui::ScopedServices services{messages, pump};
};

// The text a detached program left in PATH, once it is there.
std::optional<std::string> waitForFile(const fs::path& path) {
    // Waits up to 500 × 20 ms = 10 s, with qWait processing Qt events between checks.
    for (int i = 0; i < 500 && !fs::exists(path); ++i) QTest::qWait(20);
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The built-in help window, when one is open.
QWidget* helpWindow() {
    // Hidden or closed windows are skipped, so nullptr means no help window is showing.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "frmHelp" && window->isVisible()) return window;
    return nullptr;
}

const std::string kMissingAdvice =
    "请重新安装Orvo工业版基础资料引入引出组件，使帮助文件OrvoHelp.chm与组件位于同一文件夹中。";
const std::string kUnreadableAdvice =
    "该文件不是可以阅读的CHM帮助文件，可能已经损坏。请重新安装Orvo工业版基础资料引入引出组件。";

TEST_F(HelpDesktop, OpenHelpFileOpensOrTellsOnce) {
    struct Case {
        const char* what;
        bool filePresent;
        bool viewerStarts;
        int launches;
        std::string message;  // empty: none
    };
    const Case cases[] = {
        {"opened", true, true, 1, ""},
        {"no viewer, not a CHM file", true, false, 1, "无法打开帮助文件：" + helpPath() + "\r\n" + kUnreadableAdvice},
        {"file missing", false, true, 0, "找不到帮助文件：" + helpPath() + "\r\n" + kMissingAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears boxes and any file left by the previous case, so each case starts with no help
        // file and no messages.
        messages.clear();
        fs::remove(helpPath());
        // Four bytes are not a readable CHM, so when the viewer does not start the built-in window
        // cannot show it either and the unreadable-file message is expected.
        if (c.filePresent) writeFile(helpPath(), "ITSF");
        std::vector<std::string> launched;
        openHelpFile(helpFolder(), nullptr, [&](const std::string& path) {
            launched.push_back(path);
            return c.viewerStarts;
        });
        // The vector holds c.launches copies of helpPath(): one launch with the full path, or none
        // when the file is missing.
        EXPECT_EQ(launched, std::vector<std::string>(c.launches, helpPath()));
        if (c.message.empty()) {
            EXPECT_TRUE(messages.boxes().empty());
        } else {
            // Exactly one box: a failure is told once, never repeated.
            ASSERT_EQ(messages.boxes().size(), 1u);
            EXPECT_EQ(messages.boxes()[0].text, c.message);
            EXPECT_EQ(messages.boxes()[0].title, "Brenmar提示：");
            EXPECT_EQ(messages.boxes()[0].style, ui::style::OkOnly + ui::style::Information);
        }
    }
}

TEST_F(HelpDesktop, FolderWithoutTheFileIsMissingEvenWithAFolderOfThatName) {
    // A folder with the help file's name must not count as the file.
    fs::create_directories(root / "help" / "OrvoHelp.chm");
    int launches = 0;
    openHelpFile(helpFolder(), nullptr, [&](const std::string&) { return ++launches > 0; });
    EXPECT_EQ(launches, 0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    // rfind(prefix, 0) == 0 is a prefix test: the missing-file text starts with the path, which is
    // not checked here.
    EXPECT_EQ(messages.boxes()[0].text.rfind("找不到帮助文件：", 0), 0u);
}

TEST_F(HelpDesktop, DesktopAssociationFoundAsXdgOpenFindsIt) {
    struct Case {
        const char* file;  // below the test's root
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"data-dirs/applications/mimeinfo.cache", "[MIME Cache]\napplication/x-chm=xchm.desktop;\n", true},
        {"data/applications/mimeinfo.cache", "[MIME Cache]\napplication/vnd.ms-htmlhelp=kchmviewer.desktop;\n", true},
        {"config/mimeapps.list", "[Default Applications]\napplication/vnd.ms-htmlhelp=kchmviewer.desktop\n", true},
        {"config-dirs/mimeapps.list", "[Added Associations]\napplication/x-chm=xchm.desktop;\n", true},
        {"data/applications/mimeapps.list", "[Default Applications]\napplication/x-chm=xchm.desktop\n", true},
        {"config/mimeapps.list", "[Removed Associations]\napplication/x-chm=xchm.desktop;\n", false},
        {"data-dirs/applications/mimeinfo.cache", "[MIME Cache]\napplication/pdf=evince.desktop;\n", false},
        {"config/mimeapps.list", "[Default Applications]\napplication/x-chm=\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no association files");
        // Each case wipes all four XDG folders, so only this case's file is read; the cases show
        // that Default and Added Associations and the MIME cache count, while Removed
        // Associations, other types and an empty value do not.
        for (const char* folder : {"config", "config-dirs", "data", "data-dirs"}) {
            fs::remove_all(root / folder);
            fs::create_directories(root / folder);
        }
        if (c.file) writeFile(root / c.file, c.text);
        EXPECT_EQ(desktopHasChmViewer(), c.found);
    }
}

TEST_F(HelpDesktop, WithoutAssociationAViewerOnPathIsStartedDetached) {
    // With no association files, the launcher must find the viewer on PATH.
    const fs::path received = fakeProgram("kchmviewer");
    EXPECT_TRUE(launchHelpViewer(helpPath()));
    EXPECT_EQ(waitForFile(received), helpPath());
}

TEST_F(HelpDesktop, WithAssociationTheDesktopOpensTheFile) {
    // The association makes the launcher use xdg-open, which the fake records instead of opening
    // anything.
    writeFile(root / "data-dirs/applications/mimeinfo.cache", "[MIME Cache]\napplication/x-chm=xchm.desktop;\n");
    const fs::path received = fakeProgram("xdg-open");
    EXPECT_TRUE(launchHelpViewer(helpPath()));
    EXPECT_EQ(waitForFile(received), helpPath());
}

TEST_F(HelpDesktop, NoViewerAnywhereAndAnUnreadableFileIsToldOnce) {
    // Neither an association nor any program on PATH exists, so launching fails.
    EXPECT_FALSE(launchHelpViewer(helpPath()));
    writeFile(helpPath(), "ITSF");
    openHelpFile(helpFolder(), nullptr);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, "无法打开帮助文件：" + helpPath() + "\r\n" + kUnreadableAdvice);
    // The unreadable file opens no built-in window either.
    EXPECT_EQ(helpWindow(), nullptr);
}

// The built help file without any viewer: the built-in window shows its
// first page in Chinese (the pages are compiled in GBK), follows the
// pages' relative links, and finds their style sheet inside the file.
TEST_F(HelpDesktop, WithoutAViewerTheBuiltInWindowShowsTheHelp) {
    // The real built help file, which the built-in window can read.
    fs::copy_file(ORVO_HELP_FILE, helpPath());
    openHelpFile(helpFolder(), nullptr);
    EXPECT_TRUE(messages.boxes().empty());
    QWidget* window = helpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* browser = window->findChild<QTextBrowser*>("txtHelp");
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(
        QString::fromUtf8("基础资料引入引出向导用于在Orvo工业版的不同帐套之间复制基础资料")))
        << browser->toPlainText().left(200).toStdString();
    // The window starts at the help's default topic, addressed inside the file.
    EXPECT_EQ(browser->source().path(), "/overview.html");
    // A non-empty result means the style sheet is served from inside the help file rather than
    // from disk.
    EXPECT_FALSE(browser->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile("/style.css"))
                     .toString()
                     .isEmpty());
    // Resolving a relative link against "/overview.html" gives "/step4_catalogue.html", as a click
    // on the link would.
    browser->setSource(browser->source().resolved(QUrl("step4_catalogue.html")));
    EXPECT_EQ(browser->source().path(), "/step4_catalogue.html");
    EXPECT_FALSE(browser->toPlainText().isEmpty());
    // Closing keeps helpWindow() from finding this window in later tests.
    window->close();
}

}  // namespace
}  // namespace orvo
