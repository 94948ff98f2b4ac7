// Catalogue filters with subqueries against the sandbox, through unixODBC
// and FreeTDS: an IN over a subquery that reads no outer column, searched
// in its sorted rows, beside the same filter compared row by row (its
// operand in another type) and a correlated EXISTS that seeks per row.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

constexpr int kRows = 4000;

// The database "filters": kRows stock rows, and as many items, every
// second one deleted.
bool createTables() {
    auto& sandbox = sharedSandbox();
    OdbcConnection admin(sandbox.connectionString("master"));
    admin.query("CREATE DATABASE filters");
    OdbcConnection c(sandbox.connectionString("filters"));
    c.query(
        "CREATE TABLE t_Stock (FItemID int NOT NULL PRIMARY KEY, FQty int NOT NULL); "
        "CREATE TABLE t_Item (FItemID int NOT NULL PRIMARY KEY, FDeleted bit NOT NULL)");
    std::string rows = "BEGIN TRAN ";
    for (int i = 0; i < kRows; ++i) {
        const std::string id = std::to_string(i);
        rows += "INSERT INTO t_Stock VALUES (" + id + ", 1) INSERT INTO t_Item VALUES (" + id + ", " +
                std::to_string(i % 2) + ") ";
    }
    return !c.run(rows + "COMMIT").failed;
}

OdbcConnection& filterConnection() {
    static const bool created = createTables();
    (void)created;
    static OdbcConnection connection(sharedSandbox().connectionString("filters"));
    return connection;
}

void filter(benchmark::State& state, const char* sql) {
    OdbcConnection& connection = filterConnection();
    for (auto _ : state) {
        if (connection.run(sql).failed) {
            state.SkipWithError(sql);
            return;
        }
    }
}

BENCHMARK_CAPTURE(filter, in_searched,
                  "SELECT Count(*) FROM t_Stock WHERE FItemID IN (SELECT FItemID FROM t_Item WHERE FDeleted = 0)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, in_row_by_row,
                  "SELECT Count(*) FROM t_Stock WHERE FItemID * 1.0 IN (SELECT FItemID FROM t_Item WHERE FDeleted = 0)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, exists_correlated,
                  "SELECT Count(*) FROM t_Stock s WHERE EXISTS (SELECT * FROM t_Item i WHERE i.FItemID = s.FItemID "
                  "AND i.FDeleted = 0)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
