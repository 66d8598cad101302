// A flood of New file requests queued at once: how long the program's main
// loop is held by the longest task while the controller drains them and its
// file maker, a real worker thread, makes the files, and how long the whole
// flood takes. The files and the queue are made in a new folder under $TMPDIR
// (else /tmp): point it at a folder on a disk to see the disk's waits.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/NewFileController.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Testing/ManualBackgroundRunner.h"
#include "PellomarCore/Testing/SteppedScheduler.h"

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

// The file maker on a worker thread, counting its jobs not yet finished, so
// that the main loop knows when the flood is over: a job hands back its files
// before it counts as finished.
class CountingWorker final : public BackgroundRunner {
public:
    void run(Task task) override {
        ++unfinished_;
        worker_.run([this, task = std::move(task)] {
            task();
            --unfinished_;
        });
    }
    bool idle() const { return unfinished_ == 0; }

private:
    std::atomic<int> unfinished_{0};
    WorkerThread worker_;
};

// This thread's processor time: a loaded machine stretches a task's wall time.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// `range(0)` New file requests for one folder queued at once; with `taken`,
// every name of the kind up to 9999 is taken there already, so that each fails.
void flood(benchmark::State& state, bool taken) {
    const int count = static_cast<int>(state.range(0));
    double longestHold = 0;
    double longestCpu = 0;
    double longestTask = 0;  // its place among the tasks, from 1
    double tasks = 0;
    std::vector<double> holds;
    double created = 0;
    double alerts = 0;
    Log::setSink([](const LogRecord&) {});  // the log's lines are not the main loop's work here
    std::optional<TempFolder> home;         // removed outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        home.emplace();
        ::setenv("XDG_DATA_HOME", (home->path / "data").c_str(), 1);
        const fs::path folder = home->path / "Documents";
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
        CountingWorker maker;
        FakeNewFileAlerts shownAlerts;
        FakeFileManager fileManager;
        FinderAssist assist{standard, nullptr, nullptr, loop};
        FolderAccess access{standard, false, nullptr, [](const fs::path&) { return std::nullopt; }};
        NewFileController controller({.scheduler = loop,
                                      .clock = clock,
                                      .sharedDefaults = shared,
                                      .background = background,
                                      .fileMaker = maker,
                                      .alerts = shownAlerts,
                                      .assist = assist,
                                      .folderAccess = access,
                                      .fileManager = &fileManager});
        state.ResumeTiming();
        controller.processPending();
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            if (!loop.runNext()) {
                // Nothing for the main loop: the flood is over, or the maker is at work.
                if (maker.idle() && loop.pending() == 0) break;
                loop.waitForTask(std::chrono::milliseconds(1));
                continue;
            }
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
            const double hold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++tasks;
            holds.push_back(hold);
            if (hold > longestHold) {
                longestHold = hold;
                longestTask = tasks;
            }
        }
        created = static_cast<double>(fileManager.shown.size());
        alerts = static_cast<double>(shownAlerts.shown.size());
    }
    // One folder holds at most 9999 numbered names: the requests beyond fail, in one alert.
    const int makeable = taken ? 0 : std::min(count, 9999);
    if (created != makeable || alerts != (makeable < count ? 1 : 0))
        state.SkipWithError("not every request was carried out once");
    state.counters["longest hold ms"] = longestHold;
    state.counters["longest CPU ms"] = longestCpu;
    // A busy machine takes the processor away now and then: the 99th percentile shows the rule.
    std::sort(holds.begin(), holds.end());
    if (!holds.empty()) state.counters["p99 hold ms"] = holds[holds.size() * 99 / 100];
    state.counters["longest is task"] = longestTask;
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

// 10,000 requests, or PELLOMAR_FLOOD_REQUESTS of them (the ThreadSanitizer lane runs a few hundred).
int floodRequests() {
    const char* given = std::getenv("PELLOMAR_FLOOD_REQUESTS");
    const int count = given ? std::atoi(given) : 0;
    return count > 0 ? count : 10000;
}

}  // namespace

BENCHMARK(BM_FloodOfNewFileRequests)->Arg(floodRequests())->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodOfNewFileRequestsWithEveryNameTaken)->Arg(floodRequests())->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
