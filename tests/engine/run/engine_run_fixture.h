// The run tests' fixture: the database fixture with AppFolder and the
// archive path in a fresh folder, an engine with a progress bar and a
// status list, and the shared connections opened as the progress dialog
// leaves them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/routines.h"
#include "core/text_file.h"
#include "core/ui/console_ui.h"
#include "core/ui/status_list.h"
#include "engine/orvo_bie_action.h"
#include "tests/core/db/core_db_fixture.h"

namespace orvo::test {

class EngineRunTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        OrvoBIE& state = OrvoBIE::shared();
        state.AppFolder = folder.path().string() + "/";
        state.DbFilePath = state.AppFolder + "OrvoBaseIE.Sql";
        action.pbOrvoBase(&bar);
        action.lvOrvoBase(&list);
    }

    // Opens TargetConn (SourceConn) on DATABASE and fills TargetInfo
    // (SourceInfo) as the connection step does.
    void openTarget(const std::string& database) {
        OrvoBIE::shared().TargetInfo = {"", server(), database, "sa", password()};
        OpenTargetConnection(server(), database, "sa", password());
        ASSERT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    }
    void openSource(const std::string& database) {
        OrvoBIE::shared().SourceInfo = {"", server(), database, "sa", password()};
        OpenSourceConnection(server(), database, "sa", password());
        ASSERT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    }

    // Writes LINES, each ended by CR LF, in the ANSI code page as the item
    // script NAME + "~.tmp" in AppFolder; returns its path.
    std::string writeScript(const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = OrvoBIE::shared().AppFolder + name + "~.tmp";
        TextWriter writer(path, TextWriter::Mode::Write);
        for (const std::string& line : lines) writer.WriteLine(line);
        writer.Close();
        return path;
    }

    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir folder;
    ui::CountingProgressBar bar;
    ui::MemoryStatusList list;
    OrvoBIEAction action;
};

}  // namespace orvo::test
