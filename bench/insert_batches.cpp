// Single-row INSERT batches through unixODBC and FreeTDS against the
// sandbox, each preceded by a `Use` batch as the component sends them.
#include <benchmark/benchmark.h>

#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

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
    for (auto _ : state) {
        const int id = ++next;
        const BatchOutcome use = connection.run("Use bench");
        const BatchOutcome insert = connection.run(
            "INSERT INTO items (id, name, price) VALUES (" + std::to_string(id) + ", N'item " +
            std::to_string(id) + "', 12.5)");
        if (use.failed || insert.failed) {
            state.SkipWithError("a batch failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Real time: most of an iteration is spent waiting for the server.
BENCHMARK(insertBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
