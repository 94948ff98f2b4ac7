// The shared library as a host loads it: dlopen from the component's
// folder, only the public names visible, and the C entry points showing
// their messages in Qt message boxes and the wizard at its first step.
#include <dlfcn.h>

#include <QMessageBox>
#include <cstdlib>
#include <string>

#include "face/orvo_base_ie.h"
#include "tests/face/face_fixture.h"

namespace orvo::test {
namespace {

class CEntry : public FaceTest {
protected:
    static void SetUpTestSuite() {
        const char* folder = std::getenv("ORVO_COMPONENT_DIR");
        // The variable names the folder that holds the built library; without it no path to dlopen
        // can be formed.
        ASSERT_NE(folder, nullptr);
        // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here
        // with dlerror's text instead of at the first call.
        library = dlopen((std::string(folder) + "/libOrvoBaseImpExp.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        if (library != nullptr) dlclose(library);
        library = nullptr;
    }
    template <class Function>
    static Function entry(const char* name) {
        return reinterpret_cast<Function>(dlsym(library, name));
    }
    // Static, so one handle serves every test in the suite between SetUpTestSuite and
    // TearDownTestSuite.
    static inline void* library = nullptr;
};

TEST_F(CEntry, OnlyThePublicNamesAreShown) {
    EXPECT_NE(entry<OrvoBaseIE_ShowFunction>("OrvoBaseIE_Show"), nullptr);
    EXPECT_NE(entry<OrvoBaseIE_ShowByDefaultFunction>("OrvoBaseIE_ShowByDefault"), nullptr);
    // dlsym on this handle sees every exported symbol whatever RTLD_LOCAL says, so C++ names are
    // looked up by their mangled form, and a nullptr means the symbol is not exported at all.
    EXPECT_NE(dlsym(library, "_ZN15OrvoBaseIEpFace4ShowEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN4orvo7OrvoBIE6sharedEv"), nullptr);  // the shared state stays inside
}

TEST_F(CEntry, ShowByDefaultShowsItsFailureInAQtMessageBox) {
    // A message box is answered with Ok and any other modal window is cancelled, so the entry
    // point returns instead of waiting on a dialog.
    ModalWatcher watcher([](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window))
            box->done(QMessageBox::Ok);
        else
            cancel(window);
    });
    const auto showByDefault = entry<OrvoBaseIE_ShowByDefaultFunction>("OrvoBaseIE_ShowByDefault");
    ASSERT_NE(showByDefault, nullptr);
    // The C entry reports ORVOBASEIE_DONE even when the source cannot be opened; the failure is
    // shown only in the box.
    EXPECT_EQ(showByDefault(badConnectionString().c_str(), connectionString("master").c_str()), ORVOBASEIE_DONE);
    ASSERT_EQ(watcher.seen().size(), 1u);
    // rfind with position 0 is a prefix test on the watcher's "box: title|text" record.
    EXPECT_EQ(watcher.seen()[0].rfind("box: Brenmar提示：|系统发生错误!", 0), 0u) << watcher.seen()[0];
}

TEST_F(CEntry, ShowByDefaultAndShowOpenTheWizardAtTheirFirstSteps) {
    std::vector<int> steps;
    ModalWatcher watcher([&](QWidget* window) {
        // The step is read before cancel closes the window; ShowByDefault should give 3 and Show
        // 0.
        steps.push_back(stepOnView(*window));
        cancel(window);
    });
    const auto showByDefault = entry<OrvoBaseIE_ShowByDefaultFunction>("OrvoBaseIE_ShowByDefault");
    const auto show = entry<OrvoBaseIE_ShowFunction>("OrvoBaseIE_Show");
    ASSERT_TRUE(showByDefault != nullptr && show != nullptr);
    // The two account databases are made on the first call of orvoConnectionString.
    const std::string source = orvoConnectionString(0), target = orvoConnectionString(1);
    EXPECT_EQ(showByDefault(source.c_str(), target.c_str()), ORVOBASEIE_DONE);
    EXPECT_EQ(show(), ORVOBASEIE_DONE);
    EXPECT_EQ(watcher.seen(), (std::vector<std::string>{"frmWizard", "frmWizard"}));
    EXPECT_EQ(steps, (std::vector<int>{3, 0}));
}

}  // namespace
}  // namespace orvo::test
