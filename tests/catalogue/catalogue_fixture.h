// The catalogue tests' fixture: a source database of its own opened as
// SourceConn, AppFolder in a fresh folder, the ANSI code page GBK.
#pragma once

#include <string>
#include <vector>

#include "core/routines.h"
#include "core/text_file.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/scoped_locale.h"

namespace orvo::test {

class CatalogueTest : public CoreDbTest {
public:
    static constexpr const char* kDatabase = "OrvoCatalogue";

    void SetUp() override {
        CoreDbTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.GBK missing: localedef -i zh_CN -f GBK zh_CN.GBK";
        prepare(kDatabase);
        OdbcConnection(sandbox().connectionString(kDatabase)).run("DROP TABLE t_SysBaseImpExp");
        OrvoBIE& state = OrvoBIE::shared();
        state.AppFolder = folder.path().string() + "/";
        state.SourceInfo.Database = kDatabase;
        OpenSourceConnection(server(), kDatabase, "sa", password());
        ASSERT_EQ(state.ErrorFlag, 0);
        boxes.clear();
    }

    // Creates the catalogue table from DEFINITION and runs INSERTS there.
    static void makeCatalogue(const std::string& definition, const std::string& inserts = {}) {
        OdbcConnection connection(sandbox().connectionString(kDatabase));
        connection.query("CREATE TABLE t_SysBaseImpExp (" + definition + ")");
        if (!inserts.empty()) connection.query(inserts);
    }

    // The catalogue's columns as the installation script makes them.
    static std::string currentLayout() {
        return "FInterID int NOT NULL PRIMARY KEY, FName varchar(80) NOT NULL, FMaster varchar(80) NOT NULL, "
               "FMasterAction varchar(255) NULL, FMasterIdtKey varchar(255) NULL, FMasterUserKey varchar(255) NULL, "
               "FSlave varchar(80) NULL, FSlaveAction varchar(255) NULL, FSlaveIdtKey varchar(80) NULL, "
               "FSlaveUserKey varchar(80) NULL, FBaseNeed varchar(80) NULL, FSysFlag int NOT NULL DEFAULT (1)";
    }

    // The catalogue's rows as OpenCatalogue selects them, without its probe.
    static db::Recordset selectRows() {
        return OrvoBIE::shared().SourceConn->Execute("Select * From t_SysBaseImpExp Order by FInterID ");
    }

    static std::vector<std::string> stored(const std::string& columns) {
        return rows(kDatabase, "SELECT " + columns + " FROM t_SysBaseImpExp ORDER BY FInterID");
    }

protected:
    std::vector<std::filesystem::path> leftFiles() const { return listFiles(folder.path()); }

    ScopedLocale locale{"zh_CN.GBK"};
    TempDir folder;
};

}  // namespace orvo::test
