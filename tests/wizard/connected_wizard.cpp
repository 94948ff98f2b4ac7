/*
 * Prepares the connected fixture's two databases and opens both connections under a freshly
 * created wizard, then collects the message boxes shown since the last check. Each box's title and
 * style are checked as it is read.
 */
#include "tests/wizard/connected_wizard.h"

#include "catalogue/catalogue.h"
#include "core/orvo_bie.h"
#include "tests/support/account_sets.h"

namespace orvo::test {

std::unique_ptr<frmWizard> ConnectedWizardTest::openWith(const char* sourceVersion, const char* targetVersion,
                                                         const char* icClosed) {
    profileDatabase(sharedSandbox(), kSource, sourceVersion, "0");
    profileDatabase(sharedSandbox(), kTarget, targetVersion, icClosed);
    OrvoBIE& state = OrvoBIE::shared();
    // create() replaces both shared connections with new closed ones, so they are opened only
    // after it; opening them first would leave the wizard on closed connections.
    auto form = create();
    state.SourceConn->Open(sharedSandbox().connectionString(kSource));
    state.TargetConn->Open(sharedSandbox().connectionString(kTarget));
    // The catalogue in place, as the host's account sets have it: step 4
    // asks nothing before it lists the items.
    OpenCatalogue();
    // Shown only once both connections are open, so the wizard starts on step 3 rather than step
    // 0.
    form->show();
    return form;
}

std::vector<std::string> ConnectedWizardTest::boxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.title, "Brenmar提示：");
        EXPECT_EQ(box.style, 64);
        texts.push_back(box.text);
    }
    // Clearing the record means the next call returns only the boxes shown after this one.
    boxes.clear();
    return texts;
}

}  // namespace orvo::test
