// INSERT batches through unixODBC and FreeTDS against the sandbox: single
// rows, each preceded by a `Use` batch as the component sends them one row
// per batch, and grouped rows as its script runner sends them.
#include <benchmark/benchmark.h>

#include <cstdlib>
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
void runIterations(benchmark::State& state, OdbcConnection& connection, Batches batchesOf, int items = 1,
                   const SandboxProcess& sandbox = sharedSandbox()) {
    const pid_t server = sandbox.pid();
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
    state.counters["server_cpu_us"] =
        benchmark::Counter((cpuSeconds(server) - serverBefore) * 1e6 / static_cast<double>(state.iterations() * items));
}

void insertBatches(benchmark::State& state) {
    auto& sandbox = sharedSandbox();
    static const bool created = [&] {
        OdbcConnection admin(sandbox.connectionString("master"));
        admin.query("CREATE DATABASE bench");
        admin.query(
            "USE bench; CREATE TABLE items (id int NOT NULL PRIMARY KEY, "
            "name nvarchar(40) NULL, price money NULL)");
        return true;
    }();
    (void)created;

    OdbcConnection connection(sandbox.connectionString("bench"));
    static int next = 0;
    runIterations(state, connection, [] {
        const std::string id = std::to_string(++next);
        return std::vector<std::string>{
            "Use bench", "INSERT INTO items (id, name, price) VALUES (" + id + ", N'item " + id + "', 12.5)"};
    });
}
// Real time: most of an iteration is spent waiting for the server.
BENCHMARK(insertBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The server the grouped benchmarks run against: this build's, or the
// orvo-sandbox that $ORVO_BASELINE_SANDBOX names (another build, say of the
// commit before a change), each started on first use; the two run side by
// side in one benchmark run.
SandboxProcess& groupedServer(bool baseline) {
    if (!baseline) return sharedSandbox();
    struct Baseline {
        TempDir data;
        SandboxProcess process{
            data.path(), randomPassword(), std::nullopt, {}, false, std::getenv("ORVO_BASELINE_SANDBOX")};
    };
    static Baseline server;
    return server.process;
}

// How the grouped rows look: all values given; each row behind the "If not
// Exists" of append and verify mode; or NULL in a different choice of the
// nullable columns from row to row, as real data has them.
enum class Rows { Plain, Guarded, Sparse };

// The values of row ID from FModel on; when SPARSE, each nullable one is
// NULL where a bit of ID's hash says so.
std::string laterValues(const std::string& id, unsigned hash, bool sparse) {
    const std::string values[] = {"'M-" + id + "'", "N'规格 " + id + "'", "1", "601", "1021", "12.5", "3.25",
                                  "0.75", "'2001-03-05T14:30:00.000'"};
    constexpr std::size_t kErpClsID = 2;  // NOT NULL
    std::string out;
    for (std::size_t k = 0; k < std::size(values); ++k) {
        out += k == 0 ? "" : ",";
        out += sparse && k != kErpClsID && ((hash >> (k + 7)) & 1) != 0 ? std::string("NULL") : values[k];
    }
    return out;
}

// The materials rows of a transfer as the script runner groups them: 200
// INSERT statements of a 12-column row in one batch, after "Use" and a
// savepoint in one request, all inside one transaction; an item is a row,
// so server_cpu_us is the server's CPU per grouped INSERT. Every run fills
// a table of its own, so that the runs meet tables of one size.
void groupedInserts(benchmark::State& state, Rows rows, bool baseline) {
    constexpr int kRows = 200;  // the runner's default group size
    SandboxProcess& sandbox = groupedServer(baseline);
    static int runs = 0;
    const std::string database = "grouped" + std::to_string(++runs);
    {
        OdbcConnection admin(sandbox.connectionString("master"));
        admin.query("CREATE DATABASE " + database);
        admin.query("USE " + database +
                    "; CREATE TABLE materials (FItemID int NOT NULL PRIMARY KEY, "
                    "FNumber varchar(80) NOT NULL, FName varchar(255) NOT NULL, FModel varchar(255) NULL, "
                    "FSpec nvarchar(255) NULL, FErpClsID smallint NOT NULL, FUnitID int NULL, FAcctID int NULL, "
                    "FPrice money NULL, FOrderPrice decimal(18, 6) NULL, FWeight float NULL, "
                    "FCreateDate datetime NULL)");
    }
    OdbcConnection connection(sandbox.connectionString(database));
    connection.query("BEGIN TRANSACTION");
    int next = 0;
    const std::string prologue = "Use " + database + "\r\nSAVE TRANSACTION OrvoRowGroup";
    runIterations(
        state, connection,
        [&] {
            std::string group;
            for (int row = 0; row < kRows; ++row) {
                const std::string id = std::to_string(++next);
                if (rows == Rows::Guarded)
                    group += "If not Exists(Select * From materials Where FItemID=" + id + ")\r\n";
                group +=
                    "Insert into materials(FItemID,FNumber,FName,FModel,FSpec,FErpClsID,FUnitID,FAcctID,FPrice,"
                    "FOrderPrice,FWeight,FCreateDate)\r\nVALUES (" +
                    id + ",'9." + id + "','物料" + id + "'," +
                    laterValues(id, static_cast<unsigned>(next) * 2654435761u, rows == Rows::Sparse) + ")\r\n";
            }
            return std::vector<std::string>{prologue, group};
        },
        kRows, sandbox);
    connection.query("COMMIT TRANSACTION");
}

// Registered before main: each kind of rows, against this build and, when
// $ORVO_BASELINE_SANDBOX is set, against the baseline.
const bool groupedRegistered = [] {
    const bool withBaseline = std::getenv("ORVO_BASELINE_SANDBOX") != nullptr;
    const std::pair<Rows, const char*> kinds[] = {
        {Rows::Plain, "plain"}, {Rows::Guarded, "guarded"}, {Rows::Sparse, "sparse_nulls"}};
    for (const auto& [rows, kind] : kinds) {
        for (const bool baseline : {false, true}) {
            if (baseline && !withBaseline) continue;
            const std::string name =
                std::string("groupedInserts/") + kind + "/" + (baseline ? "baseline" : "this_build");
            benchmark::RegisterBenchmark(name.c_str(), groupedInserts, rows, baseline)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(50)
                ->UseRealTime();
        }
    }
    return true;
}();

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
