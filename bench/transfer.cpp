// A whole replace-mode transfer of the materials item on the sandbox: the
// sample source set grown by 20,000 generated materials, copied into a new
// account (the empty set) by StartTransfering through unixODBC and FreeTDS.
// An item is a copied row (t_ICItem and its t_Item row count one each).
// The same transfer runs with one row per batch (each INSERT batch with its
// "Use", as in bench_insert_batches) and with rows grouped into requests;
// the grouped run reports how many times faster it was than the one-row
// run before it (vs_one_row), and both the server's CPU per copied row:
// over the whole transfer (reading the source included) and while the
// item's script runs (per INSERT, with the script's few other batches).
// The target's own rows would collide with the generated keys, hence the
// empty set. The client's own CPU per copied row (writing, reading and
// sending the script) is reported next to the server's, and the wall and
// client CPU time of the script's run alone (script_*), which tell the
// writing of the script from its run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <string>

#include "catalogue/catalogue.h"
#include "core/app_folder.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/ui/scripted_ui.h"
#include "engine/orvo_bie_action.h"
#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/process_cpu.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

constexpr int kMaterials = 20000;
constexpr const char* kSource = "bench_source";
constexpr const char* kTarget = "bench_target";
constexpr int kMaterialsItem = 4;

// Opens both shared connections and loads the catalogue with only ITEMS
// selected, as the wizard leaves the state for the progress dialog.
void prepareRun(SandboxProcess& sandbox, const TempDir& folder, std::initializer_list<int> items) {
    OrvoBIE& state = OrvoBIE::shared();
    state.reset();
    state.AppFolder = folder.path().string() + "/";
    state.DbFilePath = state.AppFolder + kDefaultArchiveName;
    state.Options.ReplaceMode = true;
    state.Options.ShowErr = true;  // a failed batch ends the item and shows why
    const std::string server = "127.0.0.1," + std::to_string(sandbox.port());
    state.SourceInfo = {"", server, kSource, "sa", sandbox.password()};
    state.TargetInfo = {"", server, kTarget, "sa", sandbox.password()};
    OpenSourceConnection(server, kSource, "sa", sandbox.password());
    OpenTargetConnection(server, kTarget, "sa", sandbox.password());
    std::optional<db::Recordset> catalogue = OpenCatalogue();
    if (catalogue) LoadBaseItems(*catalogue);
    for (const int item : items) state.BaseItems(item).Selected = -1;
}

// The engine sets the bar's maximum after writing each table of an item;
// after the last, the item's script runs. What is spent from then on is the
// script's: the Delete, the INSERTs, the foreign keys, the counters and the
// closing batch on the target.
class ScriptCpuBar : public ui::ProgressBar {
public:
    explicit ScriptCpuBar(pid_t server) : server_(server) {}
    int value() const override { return value_; }
    int maximum() const override { return maximum_; }
    void setValue(int value) override { value_ = value; }
    void setMaximum(int maximum) override {
        maximum_ = maximum;
        start_ = now();
    }

    struct Spent {
        double wall = 0, server = 0, client = 0;  // seconds
        Spent& operator+=(const Spent& more) {
            wall += more.wall;
            server += more.server;
            client += more.client;
            return *this;
        }
    };
    // Since the last maximum was set.
    Spent script() const {
        const Spent end = now();
        return {end.wall - start_.wall, end.server - start_.server, end.client - start_.client};
    }

private:
    Spent now() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                cpuSeconds(server_), cpuSeconds(::getpid())};
    }

    pid_t server_;
    int value_ = 0;
    int maximum_ = 0;
    Spent start_;
};

// Runs the prepared transfer; empty when every item succeeded, else what
// went wrong as the user would have seen it. BAR, when given, is the
// engine's progress bar.
std::string transfer(ui::ScriptedMessageService& boxes, ui::ProgressBar* bar = nullptr) {
    boxes.clear();
    ui::MemoryStatusList list;
    OrvoBIEAction action;
    action.lvOrvoBase(&list);
    if (bar != nullptr) action.pbOrvoBase(bar);
    action.StartTransfering();
    const bool done = !list.rows().empty() && std::all_of(list.rows().begin(), list.rows().end(),
                                                          [](const auto& row) { return row.icon == ui::icon::ExecOK; });
    if (done) return {};
    return boxes.boxes().empty() ? std::string("an item failed") : boxes.boxes().front().text.substr(0, 400);
}

// The source's copied rows, once the two sets are loaded and grown.
std::int64_t prepareSets(SandboxProcess& sandbox, ui::ScriptedMessageService& boxes, const TempDir& folder) {
    loadAccountSet(sandbox, kSource, AccountSet::Source);
    generateMaterials(sandbox, kSource, kMaterials);
    loadAccountSet(sandbox, kTarget, AccountSet::Empty);
    // Materials refer to units and accounts: the target gets the source's
    // first, as a user would copy them before the materials.
    prepareRun(sandbox, folder, {8, 9});
    if (!transfer(boxes).empty()) return 0;
    OdbcConnection source(sandbox.connectionString(kSource));
    std::int64_t rows = 0;
    for (const char* count : {"SELECT Count(*) FROM t_ICItem", "SELECT Count(*) FROM t_Item WHERE FItemClassID=4"})
        rows += std::stoll(source.query(count).at(0).at(0).value_or("0"));
    return rows;
}

// Seconds per transfer of the one-row run, for the grouped run's ratio,
// and of the grouped run with the proof, for the proof's cost.
double oneRowSeconds = 0;
double provedSeconds = 0;

void replaceMaterials(benchmark::State& state) {
    std::setlocale(LC_ALL, "zh_CN.UTF-8");
    SandboxProcess& sandbox = sharedSandbox();
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices services(boxes, pump);
    TempDir folder;
    static const std::int64_t rows = prepareSets(sandbox, boxes, folder);
    if (rows == 0) return state.SkipWithError("the units and accounts could not be copied");
    const int rowsPerBatch = static_cast<int>(state.range(0));
    const bool proof = state.range(1) != 0;

    prepareRun(sandbox, folder, {kMaterialsItem});
    OrvoBIE::shared().Options.RowsPerBatch = rowsPerBatch;
    OrvoBIE::shared().Options.Proof = proof;

    const double serverBefore = cpuSeconds(sandbox.pid());
    const double clientBefore = cpuSeconds(::getpid());
    ScriptCpuBar::Spent script;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ScriptCpuBar bar(sandbox.pid());
        if (const std::string failed = transfer(boxes, &bar); !failed.empty())
            return state.SkipWithError(failed.c_str());
        script += bar.script();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    const double copied = static_cast<double>(state.iterations() * rows);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["server_cpu_us_per_row"] = (cpuSeconds(sandbox.pid()) - serverBefore) * 1e6 / copied;
    state.counters["client_cpu_us_per_row"] = (cpuSeconds(::getpid()) - clientBefore) * 1e6 / copied;
    state.counters["server_cpu_us_per_insert"] = script.server * 1e6 / copied;
    state.counters["script_wall_us_per_row"] = script.wall * 1e6 / copied;
    state.counters["script_client_cpu_us_per_row"] = script.client * 1e6 / copied;
    if (rowsPerBatch == 1)
        oneRowSeconds = seconds;
    else if (proof && oneRowSeconds > 0)
        state.counters["vs_one_row"] = oneRowSeconds / seconds;
    if (rowsPerBatch > 1 && proof) provedSeconds = seconds;
    if (!proof && provedSeconds > 0) state.counters["proof_cost"] = provedSeconds / seconds;
    OrvoBIE::shared().reset();
}
// One row per batch first, then the default grouping, each with the proof
// before the commit; last the default grouping without it, whose
// proof_cost is how many times longer the run with the proof took.
BENCHMARK(replaceMaterials)
    ->ArgNames({"rows_per_batch", "proof"})
    ->Args({1, 1})
    ->Args({kDefaultRowsPerBatch, 1})
    ->Args({kDefaultRowsPerBatch, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
}  // namespace orvo::test

BENCHMARK_MAIN();
