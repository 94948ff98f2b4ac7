// The install tree: `cmake --install` into a staging folder (DESTDIR) with
// the prefix /usr, as the packages lay it out, and the programs run from
// there; the manual pages against the programs' usage texts; the package's
// driver registration against an odbcinst.ini of the test's own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each test runs in a process of its own (ctest), so each installs afresh
// and may change its staging folder.
class InstallTest : public HostTest {
protected:
    void SetUp() override {
        program = "/usr/bin/env";
        const Outcome installed = run({"DESTDIR=" + stage.path().string(), ORVO_CMAKE_COMMAND, "--install",
                                       buildPath("").string(), "--prefix", "/usr"});
        ASSERT_EQ(installed.status, 0) << installed.both();
    }

    // A path in the installed tree, e.g. installed(ORVO_INSTALL_BINDIR).
    fs::path installed(const fs::path& relative) const { return stage.path() / "usr" / relative; }
    fs::path componentFolder() const { return installed(ORVO_INSTALL_COMPONENT_DIR); }

    Outcome runInstalled(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {}) {
        program = installed(ORVO_INSTALL_BINDIR) / name;
        return run(args, {}, environment);
    }

    TempDir stage;
};

TEST_F(InstallTest, EveryFileLiesInItsPlace) {
    const std::string data = ORVO_INSTALL_DATADIR;
    for (const fs::path& file : {
             fs::path(ORVO_INSTALL_BINDIR) / "orvobaseie",
             fs::path(ORVO_INSTALL_BINDIR) / "orvo-sandbox",
             fs::path(ORVO_INSTALL_COMPONENT_DIR) / "libOrvoBaseImpExp.so",
             fs::path(ORVO_INSTALL_COMPONENT_DIR) / "DbsCopy.avi",
             fs::path(ORVO_INSTALL_COMPONENT_DIR) / "OrvoHelp.chm",
             fs::path(ORVO_INSTALL_INCLUDEDIR) / "OrvoBaseIE/face/orvo_base_ie.h",
             fs::path(ORVO_INSTALL_INCLUDEDIR) / "OrvoBaseIE/face/orvo_base_ie_face.h",
             fs::path(data) / "applications/orvobaseie.desktop",
             fs::path(data) / "icons/hicolor/48x48/apps/orvobaseie.png",
             fs::path(data) / "icons/hicolor/256x256/apps/orvobaseie.png",
             fs::path(ORVO_INSTALL_MANDIR) / "man1/orvobaseie.1.gz",
             fs::path(ORVO_INSTALL_MANDIR) / "man1/orvo-sandbox.1.gz",
             fs::path(data) / "doc/orvobaseie/copyright",
             fs::path(data) / "doc/orvo-sandbox/changelog.gz",
         })
        EXPECT_TRUE(fs::is_regular_file(installed(file))) << file;
    EXPECT_EQ(readFile(componentFolder() / "OrvoHelp.chm"), readFile(buildPath("component/OrvoHelp.chm")));
}

TEST_F(InstallTest, TheInstalledCommandLineRuns) {
    const Outcome help = runInstalled("orvobaseie", {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("用法：orvobaseie transfer"), std::string::npos) << help.out;

    const std::string source = "ORVO_SOURCE=" + connectionString(sharedSource());
    const Outcome listing = runInstalled("orvobaseie", {"catalogue", "--source-env", "ORVO_SOURCE"}, {source});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(linesWith(listing.out, "\t").size(), 18u) << listing.out;  // the header and the 17 default items
    program = buildPath("host/orvobaseie");
    EXPECT_EQ(listing.out, run({"catalogue", "--source-env", "ORVO_SOURCE"}, {}, {source}).out);
}

// Without a display the component itself answers that it has none: the
// launcher found and loaded the installed library, not the build tree's,
// which lies on no path relative to the staged program.
TEST_F(InstallTest, TheLauncherLoadsTheInstalledComponent) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    const Outcome loaded = runInstalled("orvobaseie", {});
    EXPECT_EQ(loaded.status, 1);
    EXPECT_NE(loaded.err.find("没有可用的图形显示"), std::string::npos) << loaded.err;

    fs::remove(componentFolder() / "libOrvoBaseImpExp.so");
    const Outcome missing = runInstalled("orvobaseie", {});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("无法加载组件库"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find((componentFolder() / "libOrvoBaseImpExp.so").string()), std::string::npos)
        << missing.err;
}

// A host built against the installed headers and library alone: the C
// entry points and the class resolve, and Show answers that there is no
// display.
TEST_F(InstallTest, AHostBuildsAgainstTheInstalledHeadersAndLibrary) {
    const fs::path source = state.path() / "host.cpp";
    writeFile(source,
              "#include <cstdio>\n"
              "#include \"face/orvo_base_ie.h\"\n"
              "#include \"face/orvo_base_ie_face.h\"\n"
              "int main() {\n"
              "    void (OrvoBaseIEpFace::*show)() = &OrvoBaseIEpFace::Show;\n"
              "    OrvoBaseIE_ShowByDefaultFunction byDefault = &OrvoBaseIE_ShowByDefault;\n"
              "    std::printf(\"%d %d\\n\", OrvoBaseIE_Show(), show != nullptr && byDefault != nullptr);\n"
              "}\n");
    const fs::path host = state.path() / "host";
    std::vector<std::string> compile = {ORVO_CXX_COMPILER,
                                        "-std=c++20",
                                        "-o",
                                        host.string(),
                                        source.string(),
                                        "-I" + installed(ORVO_INSTALL_INCLUDEDIR).string() + "/OrvoBaseIE",
                                        "-L" + componentFolder().string(),
                                        "-Wl,-rpath," + componentFolder().string(),
                                        "-lOrvoBaseImpExp"};
    if (const std::string flags = ORVO_HOST_FLAGS; !flags.empty()) compile.push_back(flags);
    program = "/usr/bin/env";
    const Outcome built = run(compile);
    ASSERT_EQ(built.status, 0) << built.both();

    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    program = host;
    const Outcome ran = run({});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "2 1\n");  // ORVOBASEIE_NO_DISPLAY
}

// Every option that a program's usage text names is described in its
// manual page, and the page renders without a warning at the usual widths.
TEST_F(InstallTest, TheManualPagesFollowTheUsageTexts) {
    for (const std::string name : {"orvobaseie", "orvo-sandbox"}) {
        SCOPED_TRACE(name);
        const std::string usage = runInstalled(name, {"--help"}).both();
        const std::string source = readFile(sourcePath("packaging/man/" + name + ".1"));
        const std::string page =
            std::regex_replace(std::regex_replace(source, std::regex(R"(\\f[BIRP])"), ""), std::regex(R"(\\-)"), "-");
        const std::regex option("--[a-z][a-z-]*");
        std::set<std::string> options(std::sregex_token_iterator(usage.begin(), usage.end(), option),
                                      std::sregex_token_iterator());
        EXPECT_GE(options.size(), 3u) << usage;
        options.erase("--help");  // orvo-sandbox shows its usage for any option it does not know
        for (const std::string& named : options)
            EXPECT_NE(page.find(named), std::string::npos) << named << " is missing from " << name << "(1)";

        if (!fs::exists("/usr/bin/man")) continue;
        program = "/usr/bin/man";
        for (const char* width : {"MANWIDTH=80", "MANWIDTH=120"}) {
            const Outcome rendered = run({"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                          sourcePath("packaging/man/" + name + ".1").string()},
                                         {}, {"LC_ALL=C.UTF-8", width});
            EXPECT_EQ(rendered.status, 0);
            EXPECT_EQ(rendered.err, "") << width;
        }
    }
}

// The orvobaseie package's maintainer scripts, run as dpkg runs them,
// against an odbcinst.ini of the test's own (odbcinst honours ODBCSYSINI)
// and with the package's state folder moved into the test's folder.
class DriverRegistrationTest : public HostTest {
protected:
    void SetUp() override {
        if (std::system("command -v odbcinst >/dev/null 2>&1") != 0) GTEST_SKIP() << "odbcinst is not installed";
        for (const char* name : {"postinst", "postrm"}) {
            const std::string text = readFile(buildPath(std::string("packaging/debian/") + name));
            ASSERT_NE(text.find(kStateDir), std::string::npos) << name;
            writeFile(scripts.path() / name,
                      std::regex_replace(text, std::regex(kStateDir), (scripts.path() / "state").string()));
        }
        writeFile(odbc.path() / "odbcinst.ini", "");
    }

    // Runs the maintainer script NAME with ACTION; its exit status.
    int script(const std::string& name, const std::string& action) {
        program = "/bin/sh";
        return run({(scripts.path() / name).string(), action}, {}, {"ODBCSYSINI=" + odbc.path().string()}).status;
    }
    // Registers TEMPLATE as another installer would.
    int otherInstaller(const std::string& text) {
        writeFile(scripts.path() / "template.ini", text);
        program = "/usr/bin/env";
        return run({"odbcinst", "-i", "-d", "-f", (scripts.path() / "template.ini").string()}, {},
                   {"ODBCSYSINI=" + odbc.path().string()})
            .status;
    }
    std::string ini() const { return readFile(odbc.path() / "odbcinst.ini"); }
    void setIni(const std::string& text) const { writeFile(odbc.path() / "odbcinst.ini", text); }

    // The package's state folder, as packaging/CMakeLists.txt sets it.
    static constexpr const char* kStateDir = "/var/lib/orvobaseie";
    TempDir odbc, scripts;
};

const std::string kFreeTds = std::string("[SQL Server]\nDescription=FreeTDS\nDriver=") + ORVO_TDSODBC + "\n";

TEST_F(DriverRegistrationTest, ThePackageRegistersTheDriverOnceAndRemovesItOnPurge) {
    ASSERT_EQ(script("postinst", "configure"), 0);
    const std::string registered = ini();
    EXPECT_NE(registered.find("[SQL Server]"), std::string::npos) << registered;
    EXPECT_NE(registered.find(std::string("Driver=") + ORVO_TDSODBC), std::string::npos) << registered;
    EXPECT_NE(registered.find("UsageCount=1"), std::string::npos) << registered;

    ASSERT_EQ(script("postinst", "configure"), 0);  // an upgrade counts no second use
    EXPECT_EQ(ini(), registered);
    ASSERT_EQ(script("postrm", "remove"), 0);
    EXPECT_EQ(ini(), registered);
    ASSERT_EQ(script("postrm", "purge"), 0);
    EXPECT_EQ(ini().find("[SQL Server]"), std::string::npos) << ini();
    EXPECT_FALSE(fs::exists(scripts.path() / "state"));
}

TEST_F(DriverRegistrationTest, ADriverOfThatNameFromElsewhereIsLeftAlone) {
    // One registered before the package, and one put in place of the
    // package's own after it.
    const std::string theirs = "[SQL Server]\nDescription=the vendor's driver\nDriver=/opt/vendor/libsqlsrv.so\n";
    setIni(theirs);
    ASSERT_EQ(script("postinst", "configure"), 0);
    EXPECT_EQ(ini(), theirs);
    ASSERT_EQ(script("postrm", "purge"), 0);
    EXPECT_EQ(ini(), theirs);

    setIni("");
    ASSERT_EQ(script("postinst", "configure"), 0);
    setIni(theirs);
    ASSERT_EQ(script("postrm", "purge"), 0);
    EXPECT_EQ(ini(), theirs);
}

TEST_F(DriverRegistrationTest, APurgeGivesBackOnlyThePackagesUse) {
    ASSERT_EQ(script("postinst", "configure"), 0);
    ASSERT_EQ(otherInstaller(kFreeTds), 0);
    ASSERT_NE(ini().find("UsageCount=2"), std::string::npos) << ini();
    ASSERT_EQ(script("postrm", "purge"), 0);
    EXPECT_NE(ini().find("[SQL Server]"), std::string::npos) << ini();
    EXPECT_NE(ini().find("UsageCount=1"), std::string::npos) << ini();
}

}  // namespace
}  // namespace orvo::test
