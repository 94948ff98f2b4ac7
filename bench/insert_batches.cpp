// Single-row INSERT batches through unixODBC and FreeTDS against the
// sandbox, each preceded by a `Use` batch as the component sends them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/support/odbc_client.h"
#include "tests/support/process_cpu.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

// Runs the batches BATCHESOF() gives, one after the other, per iteration;
// an iteration is ITEMS items. Where the time goes: the server's CPU per
// item as a counter; the rest of an iteration is the client's CPU and the
// hand-overs between processes and threads.
template <typename Batches>
void runIterations(benchmark::State& state, OdbcConnection& connection, Batches batchesOf, int items = 1) {
    const pid_t server = sharedSandbox().pid();
    const double serverBefore = cpuSeconds(server);
    for (auto _ : state) {
        for (const std::string& batch : batchesOf()) {
            if (connection.run(batch).failed) {
                state.SkipWithError(("batch failed: " + batch).c_str());
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["server_cpu_us"] = benchmark::Counter(
        (cpuSeconds(server) - serverBefore) * 1e6 / static_cast<double>(state.iterations() * items));
}

void insertBatches(benchmark::State& state) {
    auto& sandbox = sharedSandbox();
    static const bool created = [&] {
        OdbcConnection admin(sandbox.connectionString("master"));
        admin.query("CREATE DATABASE bench");
        admin.query("USE bench; CREATE TABLE items (id int NOT NULL PRIMARY KEY, "
                    "name nvarchar(40) NULL, price money NULL)");
        return true;
    }();
    (void)created;

    OdbcConnection connection(sandbox.connectionString("bench"));
    static int next = 0;
    runIterations(state, connection, [] {
        const std::string id = std::to_string(++next);
        return std::vector<std::string>{
            "Use bench",
            "INSERT INTO items (id, name, price) VALUES (" + id + ", N'item " + id + "', 12.5)"};
    });
}
// Real time: most of an iteration is spent waiting for the server.
BENCHMARK(insertBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The materials rows of a transfer as the script runner groups them: 200
// INSERT statements of a 12-column row in one batch, after "Use" and a
// savepoint in one request, all inside one transaction; an item is a row,
// so server_cpu_us is the server's CPU per grouped INSERT. 40,000 rows.
void groupedInserts(benchmark::State& state) {
    constexpr int kRows = 200;  // the default group size
    auto& sandbox = sharedSandbox();
    static const bool created = [&] {
        OdbcConnection admin(sandbox.connectionString("master"));
        admin.query("CREATE DATABASE benchgroups");
        admin.query("USE benchgroups; CREATE TABLE materials (FItemID int NOT NULL PRIMARY KEY, "
                    "FNumber varchar(80) NOT NULL, FName varchar(255) NOT NULL, FModel varchar(255) NULL, "
                    "FSpec nvarchar(255) NULL, FErpClsID smallint NOT NULL, FUnitID int NULL, FAcctID int NULL, "
                    "FPrice money NULL, FOrderPrice decimal(18, 6) NULL, FWeight float NULL, "
                    "FCreateDate datetime NULL)");
        return true;
    }();
    (void)created;

    OdbcConnection connection(sandbox.connectionString("benchgroups"));
    connection.query("BEGIN TRANSACTION");
    static int next = 0;
    runIterations(
        state, connection,
        [] {
            std::string group;
            for (int row = 0; row < kRows; ++row) {
                const std::string id = std::to_string(++next);
                group += "Insert into materials(FItemID,FNumber,FName,FModel,FSpec,FErpClsID,FUnitID,FAcctID,FPrice,"
                         "FOrderPrice,FWeight,FCreateDate)\r\nVALUES (" +
                         id + ",'9." + id + "','物料" + id + "','M-" + id + "',N'规格 " + id +
                         "',1,601,1021,12.5,3.25,0.75,'2001-03-05T14:30:00.000')\r\n";
            }
            return std::vector<std::string>{"Use benchgroups\r\nSAVE TRANSACTION OrvoRowGroup", group};
        },
        kRows);
    connection.query("COMMIT TRANSACTION");
}
BENCHMARK(groupedInserts)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseRealTime();

// The round trip alone: a batch that does nearly nothing, for telling the
// stack's fixed cost from the engine's work.
void emptyBatches(benchmark::State& state) {
    auto& sandbox = sharedSandbox();
    OdbcConnection connection(sandbox.connectionString("master"));
    runIterations(state, connection, [] { return std::vector<std::string>{"SET NOCOUNT OFF"}; });
}
BENCHMARK(emptyBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
