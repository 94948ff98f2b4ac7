// Script writing for one table of 100,000 rows and 12 columns: the INSERT
// block built in memory (the column lookup against the sandbox once per
// table) and written to the item's script file. An item is a row.
#include <benchmark/benchmark.h>

#include <clocale>
#include <filesystem>

#include "core/db/connection.h"
#include "core/orvo_bie.h"
#include "core/text_file.h"
#include "engine/orvo_bie_action.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

constexpr int kRows = 100000;

const char* const kDefinition =
    "FItemID int NOT NULL, FNumber varchar(30) NOT NULL, FName varchar(80) NULL, FWideName nvarchar(80) NULL, "
    "FModel char(10) NULL, FPrice money NULL, FQty decimal(18,4) NULL, FWeight float NULL, FCreated datetime NULL, "
    "FEnabled bit NOT NULL, FUnitID smallint NULL, FNote text NULL";

// The source rows as the data-access layer would hold them after the fetch.
db::Recordset benchRows() {
    auto column = [](const char* name, int type, std::int32_t size, bool nullable) {
        db::ColumnInfo info;
        info.name = name;
        info.type = type;
        info.definedSize = size;
        info.attributes = nullable ? db::adFldIsNullable : 0;
        return info;
    };
    std::vector<db::ColumnInfo> columns = {
        column("FItemID", db::adInteger, 4, false),      column("FNumber", db::adVarChar, 30, false),
        column("FName", db::adVarChar, 80, true),        column("FWideName", db::adVarWChar, 80, true),
        column("FModel", db::adChar, 10, true),          column("FPrice", db::adCurrency, 8, true),
        column("FQty", db::adNumeric, 19, true),         column("FWeight", db::adDouble, 8, true),
        column("FCreated", db::adDBTimeStamp, 16, true), column("FEnabled", db::adBoolean, 2, false),
        column("FUnitID", db::adSmallInt, 2, true),      column("FNote", db::adLongVarChar, 2147483647, true),
    };
    std::vector<std::vector<db::Cell>> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) {
        auto text = [](std::string value) {
            const auto size = static_cast<std::int32_t>(value.size());
            return db::Cell{db::Variant(std::move(value)), size};
        };
        rows.push_back({
            db::Cell{db::Variant(std::int64_t{i}), 4},
            text("01." + std::to_string(i)),
            text("物料 O'Brien " + std::to_string(i)),
            i % 3 ? text("宽名 " + std::to_string(i)) : db::Cell{db::Variant::null(), 0},
            text("M-10      "),
            db::Cell{db::Variant(db::Decimal{std::to_string(i % 1000) + ".2500"}), 8},
            db::Cell{db::Variant(db::Decimal{"12.5000"}), 19},
            db::Cell{db::Variant(i / 7.0), 8},
            db::Cell{db::Variant(db::DateTime{2001, 3, 5, i % 24, 30, 0, 0}), 16},
            db::Cell{db::Variant(i % 2 == 0), 2},
            db::Cell{db::Variant(std::int64_t{i % 50}), 2},
            i % 5 ? db::Cell{db::Variant::null(), 0} : text("备注"),
        });
    }
    return db::Recordset(std::move(columns), std::move(rows));
}

void scriptWriting(benchmark::State& state, bool guarded) {
    SandboxProcess& sandbox = sharedSandbox();
    static const bool created = [&] {
        odbcEnvironment();
        OdbcConnection admin(sandbox.connectionString("master"));
        admin.query("CREATE DATABASE bench_script");
        OdbcConnection(sandbox.connectionString("bench_script"))
            .query(std::string("CREATE TABLE t_ICItem (") + kDefinition + ")");
        return true;
    }();
    (void)created;
    // The script is written in the locale's code set, as the component does.
    std::setlocale(LC_ALL, "C.UTF-8");
    static db::Recordset rows = benchRows();
    OrvoBIE& shared = OrvoBIE::shared();
    shared.reset();
    shared.TargetConn = newClientConnection();
    shared.TargetConn->Open(sandbox.connectionString("bench_script"));
    shared.Options.ReplaceMode = !guarded;
    shared.Options.AppendMode = guarded;
    TempDir folder;
    const std::filesystem::path script = folder.path() / "物料~.tmp";

    for (auto _ : state) {
        OrvoBIEAction action;
        rows.MoveFirst();
        const std::string block = action.RenderInserts(&rows, "t_ICItem", "FNumber");
        TextWriter file(script, TextWriter::Mode::Write);
        file.Write(block);
        file.Close();
        if (action.StatementCount != kRows) {
            state.SkipWithError("rows were not rendered");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    shared.reset();
}

void replaceMode(benchmark::State& state) { scriptWriting(state, false); }
void appendMode(benchmark::State& state) { scriptWriting(state, true); }

BENCHMARK(replaceMode)->Unit(benchmark::kMillisecond);
BENCHMARK(appendMode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
