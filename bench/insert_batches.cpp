// Single-row INSERT batches through unixODBC and FreeTDS against the
// sandbox, each preceded by a `Use` batch as the component sends them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

// CPU seconds (user and system) that process PID has used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Runs the batches BATCHESOF() gives, one after the other, per iteration;
// an item is an iteration. Where the time goes: the server's CPU per item
// as a counter; the rest of an iteration is the client's CPU and the
// hand-overs between processes and threads.
template <typename Batches>
void runIterations(benchmark::State& state, OdbcConnection& connection, Batches batchesOf) {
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
    state.SetItemsProcessed(state.iterations());
    state.counters["server_cpu_us"] = benchmark::Counter(
        (cpuSeconds(server) - serverBefore) * 1e6 / static_cast<double>(state.iterations()));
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
