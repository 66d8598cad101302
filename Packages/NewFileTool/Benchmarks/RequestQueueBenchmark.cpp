// How long a drain of the request queue takes (on the New file tool's worker), and a submission.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "NewFileTool/Core/RequestQueue.h"
#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
// Creates a fresh folder under the system temp directory for one benchmark's queue, and removes it
// with its contents when the benchmark returns.
struct QueueFolder {
    fs::path path;
    QueueFolder() {
        std::string pattern = (fs::temp_directory_path() / "pellomar-bench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so `pattern` holds the
        // created folder's name afterwards; if no folder could be made, the benchmark aborts.
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~QueueFolder() { fs::remove_all(path); }
};

// One fixed instant, so the request dates and every drain use the same clock reading on each run.
const Clock::TimePoint now{std::chrono::seconds{1'800'000'000}};

// Queues `count` requests whose dates step back one day per index, cycling through 90 values. With
// `cut`, each request carries twenty paths instead of the plain new-file action.
void fill(const RequestQueue& queue, int count, bool cut) {
    for (int i = 0; i < count; ++i) {
        FinderRequest request{FinderRequest::NewFile{"docx"}, "/home/ann/Documents/Projects",
                              FinderRequest::date(now) - FinderRequest::Date{i % 90}};
        if (cut) {
            std::vector<std::string> paths;
            for (int p = 0; p < 20; ++p) paths.push_back("/home/ann/Documents/Projects/file-" + std::to_string(p) + ".txt");
            request.action = FinderRequest::Cut{std::move(paths)};
        }
        // A true result from submit is treated as failure, and the run stops.
        if (queue.submit(request)) std::abort();
    }
}

// Draining `range(0)` queued requests, a third of them older than a minute.
void drain(benchmark::State& state, bool cut) {
    QueueFolder folder;
    const RequestQueue queue{folder.path};
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Only the drain is timed: refilling the queue each iteration happens with the clock
        // paused.
        state.PauseTiming();
        fill(queue, count, cut);
        state.ResumeTiming();
        auto requests = queue.drain(now);
        benchmark::DoNotOptimize(requests);
        // An empty drain means the submitted requests never reached it, so the result is reported
        // as an error.
        if (requests.empty()) state.SkipWithError("nothing drained");
    }
    // Counts requests, not iterations: with Arg(1000) and 50 iterations this reports 50000 items.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DrainNewFileRequests(benchmark::State& state) {
    drain(state, false);
}
void BM_DrainCutRequestsOfTwentyPaths(benchmark::State& state) {
    drain(state, true);
}
// The extension's side, for comparison: one atomic write per request.
void BM_SubmitRequest(benchmark::State& state) {
    QueueFolder folder;
    const RequestQueue queue{folder.path};
    const FinderRequest request{FinderRequest::NewFile{"docx"}, "/home/ann/Documents", FinderRequest::date(now)};
    int n = 0;
    for (auto _ : state) {
        if (queue.submit(request)) state.SkipWithError("submit failed");
        // Every 1000 submissions the folder is drained with the clock paused, so the folder does
        // not keep growing over a long run.
        if (++n == 1000) {
            state.PauseTiming();
            queue.drain(now);
            n = 0;
            state.ResumeTiming();
        }
    }
}

}  // namespace

BENCHMARK(BM_DrainNewFileRequests)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainCutRequestsOfTwentyPaths)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
