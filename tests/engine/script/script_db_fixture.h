// The database tests of script writing: a source and a target account
// database of equal version on the program's sandbox, both shared
// connections open, replace mode unless a test says otherwise.
#pragma once

#include <fstream>
#include <iterator>

#include "core/ui/console_ui.h"
#include "engine/orvo_bie_action.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/scoped_locale.h"

namespace orvo::test {

inline constexpr const char* kSourceDb = "OrvoScriptSrc";
inline constexpr const char* kTargetDb = "OrvoScriptDst";

class ScriptDbTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        static const bool profiles = [] {
            for (const char* database : {kSourceDb, kTargetDb}) setVersion(database, "8.0");
            return true;
        }();
        (void)profiles;
        OrvoBIE& state = OrvoBIE::shared();
        state.renewAtWizardCreation();
        state.SourceInfo = {"SQL Server", server(), kSourceDb, "sa", password()};
        state.TargetInfo = {"SQL Server", server(), kTargetDb, "sa", password()};
        state.SourceConn->Open(connectionString(kSourceDb));
        state.TargetConn->Open(connectionString(kTargetDb));
        state.Options.ReplaceMode = true;
        action.pbOrvoBase(&bar);
    }

    static void setVersion(const std::string& database, const std::string& version) {
        recreate(database, "t_SystemProfile",
                 "FCategory varchar(30) NOT NULL, FKey varchar(30) NOT NULL, FValue varchar(255) NULL");
        prepare(database, "INSERT INTO t_SystemProfile VALUES ('Base', 'Version', '" + version + "')");
    }

    static void setMode(bool replace, bool append, bool verify) {
        TransferOptions& options = OrvoBIE::shared().Options;
        options.ReplaceMode = replace;
        options.AppendMode = append;
        options.VerifyMode = verify;
    }

    // The same table, created anew in both databases.
    static void recreateBoth(const std::string& table, const std::string& definition) {
        recreate(kSourceDb, table, definition);
        recreate(kTargetDb, table, definition);
    }

    static std::string readBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes()) texts.push_back(box.text);
        return texts;
    }

    // Scripts hold Chinese texts: written in a code set that has them.
    ScopedLocale locale{"C.UTF-8"};
    OrvoBIEAction action;
    ui::CountingProgressBar bar;
};

}  // namespace orvo::test
