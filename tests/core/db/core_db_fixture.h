// The database tests' fixture: the program's one sandbox, databases made on
// first use through the test client, the shared state reset around each
// test, and every message box recorded.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/orvo_bie.h"
#include "core/ui/scripted_ui.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {

class CoreDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        odbcEnvironment();  // points the driver manager at the build's odbcinst.ini
        OrvoBIE::shared().reset();
    }
    void TearDown() override { OrvoBIE::shared().reset(); }

    static SandboxProcess& sandbox() { return sharedSandbox(); }
    static std::string server(const SandboxProcess& process = sandbox()) {
        return "127.0.0.1," + std::to_string(process.port());
    }
    static std::string password() { return sandbox().password(); }
    static std::string connectionString(const std::string& database) {
        return db::componentConnectionString(server(), database, "sa", password());
    }

    // Creates DATABASE once per program; then runs SETUP there, when given,
    // through the test client. Throws when a statement fails.
    static void prepare(const std::string& database, const std::string& setup = {}) {
        static std::set<std::string> made;
        if (made.insert(database).second)
            OdbcConnection(sandbox().connectionString("master")).query("CREATE DATABASE [" + database + "]");
        if (!setup.empty()) OdbcConnection(sandbox().connectionString(database)).query(setup);
    }

    // Drops TABLE in DATABASE when it exists and creates it anew from
    // DEFINITION (the column list).
    static void recreate(const std::string& database, const std::string& table, const std::string& definition) {
        prepare(database);
        OdbcConnection connection(sandbox().connectionString(database));
        connection.run("DROP TABLE " + table);
        connection.query("CREATE TABLE " + table + " (" + definition + ")");
    }

    // The rows of QUERY in DATABASE, values joined by "|", NULL as "NULL".
    static std::vector<std::string> rows(const std::string& database, const std::string& query) {
        std::vector<std::string> out;
        for (const auto& row : OdbcConnection(sandbox().connectionString(database)).query(query)) {
            std::string line;
            for (const auto& value : row) line += (line.empty() ? "" : "|") + value.value_or("NULL");
            out.push_back(line);
        }
        return out;
    }

    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices services{boxes, pump};
};

}  // namespace orvo::test
