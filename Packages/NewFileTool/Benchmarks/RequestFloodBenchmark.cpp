// A flood of New file requests queued at once: how long the program's main
// loop is held by the longest task while the controller drains them and makes
// the files in slices, and how long the whole flood takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/NewFileController.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "NewFileTool/Testing/SteppedScheduler.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Testing/ManualBackgroundRunner.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "pellomar-flood-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempFolder() { fs::remove_all(path); }
};

// `range(0)` New file requests for one folder queued at once; with `taken`,
// every name of the kind up to 9999 is taken there already, so that each fails.
void flood(benchmark::State& state, bool taken) {
    const int count = static_cast<int>(state.range(0));
    double longestHold = 0;
    double tasks = 0;
    double created = 0;
    double alerts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TempFolder home;
        ::setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        const fs::path folder = home.path / "Documents";
        fs::create_directories(folder);
        if (taken) {
            std::ofstream(folder / "New text document.txt");
            for (int n = 2; n <= 9999; ++n) std::ofstream(folder / ("New text document " + std::to_string(n) + ".txt"));
        }
        SystemClock clock;
        for (int i = 0; i < count; ++i) {
            const FinderRequest request{FinderRequest::NewFile{"txt"}, folder.string(), FinderRequest::date(clock.now())};
            if (RequestChannel::queue()->submit(request)) std::abort();
        }
        SteppedScheduler loop;
        MemoryDefaults standard;
        MemoryDefaults shared;
        ManualBackgroundRunner background;
        FakeNewFileAlerts shownAlerts;
        FakeFileManager fileManager;
        FinderAssist assist{standard, nullptr, nullptr, loop};
        FolderAccess access{standard, false, nullptr, [](const fs::path&) { return std::nullopt; }};
        NewFileController controller({.scheduler = loop,
                                      .clock = clock,
                                      .sharedDefaults = shared,
                                      .background = background,
                                      .alerts = shownAlerts,
                                      .assist = assist,
                                      .folderAccess = access,
                                      .fileManager = &fileManager});
        state.ResumeTiming();
        controller.processPending();
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            if (!loop.runNext()) break;
            longestHold = std::max(longestHold,
                                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++tasks;
        }
        state.PauseTiming();
        created = static_cast<double>(fileManager.shown.size());
        alerts = static_cast<double>(shownAlerts.shown.size());
        if (created + (taken ? count : 0) != count) state.SkipWithError("not every request was carried out");
        state.ResumeTiming();
    }
    state.counters["longest hold ms"] = longestHold;
    state.counters["tasks"] = tasks;
    state.counters["created"] = created;
    state.counters["alerts"] = alerts;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FloodOfNewFileRequests(benchmark::State& state) {
    flood(state, false);
}
void BM_FloodOfNewFileRequestsWithEveryNameTaken(benchmark::State& state) {
    flood(state, true);
}

}  // namespace

BENCHMARK(BM_FloodOfNewFileRequests)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodOfNewFileRequestsWithEveryNameTaken)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
