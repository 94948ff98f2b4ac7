// The sandbox's memory while it sends a large result: its peak resident set
// (VmHWM, reset before each case) above what it held before the query, while
// a client reads a 1,000,000-row result whole, and while a client asks for it
// and never reads; and what it still holds once that client has gone. Each
// for a result the server streams as it reads the table (argument 0) and for
// one whose rows it must gather first to sort them (1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/sandbox/server/raw/raw_tds_client.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

constexpr int kRows = 1000000;

// A field of /proc/PID/status ("VmRSS", "VmHWM") in MB.
double statusMb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// Makes VmHWM start again from the current resident set.
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// A sandbox of its own, its log kept, with database memory's table big of
// kRows rows.
SandboxProcess& server() {
    struct Server {
        TempDir data;
        SandboxProcess process{data.path(), randomPassword(), std::nullopt, {}, true};
    };
    static Server s;
    static const bool filled = [] {
        OdbcConnection admin(s.process.connectionString("master"));
        admin.query("CREATE DATABASE memory");
        OdbcConnection db(s.process.connectionString("memory"));
        db.query("CREATE TABLE ten (v int NOT NULL)");
        db.query("INSERT INTO ten VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
        db.query("CREATE TABLE big (id int NOT NULL, name varchar(20) NULL)");
        db.query(
            "INSERT INTO big SELECT a.v * 100000 + b.v * 10000 + c.v * 1000 + d.v * 100 + e.v * 10 + f.v, "
            "'row name' FROM ten a, ten b, ten c, ten d, ten e, ten f");
        return true;
    }();
    (void)filled;
    return s.process;
}

// The queries: one the server streams as it reads the table, one whose
// rows it must gather first (they are sorted).
const char* queryText(int64_t kind) {
    return kind == 0 ? "SELECT id, name FROM big" : "SELECT id, name FROM big ORDER BY name, id";
}

// Waits until the server's resident set has stayed the same for three
// seconds running (a sort keeps it level for a while before it grows on).
void waitUntilSettled(pid_t pid) {
    double last = -1;
    for (int same = 0; same < 3;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double now = statusMb(pid, "VmRSS");
        same = now == last ? same + 1 : 0;
        last = now;
    }
}

void recordMemory(benchmark::State& state, pid_t pid, double idle) {
    state.counters["idle_mb"] = idle;
    state.counters["peak_above_idle_mb"] = statusMb(pid, "VmHWM") - idle;
}

// A client that reads the whole result.
void readingClient(benchmark::State& state) {
    SandboxProcess& sandbox = server();
    OdbcConnection connection(sandbox.connectionString("memory"));
    const double idle = statusMb(sandbox.pid(), "VmRSS");
    resetPeak(sandbox.pid());
    for (auto _ : state) {
        const auto rows = connection.query(queryText(state.range(0)));
        if (rows.size() != kRows) state.SkipWithError("not every row arrived");
    }
    recordMemory(state, sandbox.pid(), idle);
}
BENCHMARK(readingClient)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A client that sends the query and never reads the answer: the server's
// writes fill the socket's buffers. Memory is taken once the server's
// resident set has stopped growing, and again after the client left.
void idleClient(benchmark::State& state) {
    SandboxProcess& sandbox = server();
    const pid_t pid = sandbox.pid();
    const double idle = statusMb(pid, "VmRSS");
    resetPeak(pid);
    for (auto _ : state) {
        RawTdsClient client(sandbox.port());
        client.login("sa", sandbox.password(), "memory");
        client.sendBatch(queryText(state.range(0)));
        waitUntilSettled(pid);
        recordMemory(state, pid, idle);
        client.closeWithReset();
        sandbox.waitForLog("a batch ended early: its connection is closing");
    }
    waitUntilSettled(pid);
    state.counters["after_client_left_mb"] = statusMb(pid, "VmRSS") - idle;
}
BENCHMARK(idleClient)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
