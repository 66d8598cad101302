// How long the program's main thread spends draining the request queue.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "NewFileTool/Core/RequestQueue.h"
#include "NewFileTool/Testing/SteppedScheduler.h"
#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
struct QueueFolder {
    fs::path path;
    QueueFolder() {
        std::string pattern = (fs::temp_directory_path() / "pellomar-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~QueueFolder() { fs::remove_all(path); }
};

const Clock::TimePoint now{std::chrono::seconds{1'800'000'000}};

void fill(const RequestQueue& queue, int count, bool cut) {
    for (int i = 0; i < count; ++i) {
        FinderRequest request{FinderRequest::NewFile{"docx"}, "/home/ann/Documents/Projects",
                              FinderRequest::date(now) - FinderRequest::Date{i % 90}};
        if (cut) {
            std::vector<std::string> paths;
            for (int p = 0; p < 20; ++p) paths.push_back("/home/ann/Documents/Projects/file-" + std::to_string(p) + ".txt");
            request.action = FinderRequest::Cut{std::move(paths)};
        }
        if (queue.submit(request)) std::abort();
    }
}

// Draining `range(0)` queued requests, a third of them older than a minute.
void drain(benchmark::State& state, bool cut) {
    QueueFolder folder;
    const RequestQueue queue{folder.path};
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fill(queue, count, cut);
        state.ResumeTiming();
        auto requests = queue.drain(now);
        benchmark::DoNotOptimize(requests);
        if (requests.empty()) state.SkipWithError("nothing drained");
    }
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
        if (++n == 1000) {
            state.PauseTiming();
            queue.drain(now);
            n = 0;
            state.ResumeTiming();
        }
    }
}

// This thread's processor time: a loaded machine stretches a slice's wall time.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A runaway writer left `range(0)` files: how long the main thread is held by
// the longest slice of a batched drain (the counter), and by the whole drain
// (the time). Set TMPDIR to put the folder on another file system.
void BM_BatchedDrainOfAFloodedFolder(benchmark::State& state) {
    QueueFolder folder;
    const RequestQueue queue{folder.path};
    const auto text = std::get<std::string>(
        FinderRequest::encode(FinderRequest{FinderRequest::NewFile{"docx"}, "/home/ann/Documents", FinderRequest::date(now)}));
    const int count = static_cast<int>(state.range(0));
    double longestHold = 0;
    double longestCpu = 0;
    double longestSlice = 0;  // its place among the slices, from 1
    double slices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < count; ++i) std::ofstream(folder.path / (FileSystem::randomUUID() + ".json")) << text;
        state.ResumeTiming();
        SteppedScheduler scheduler;
        SystemClock clock;
        // Kept to the end, so that freeing them is not counted as the drain's.
        std::vector<FinderRequest> drained;
        queue.drainInBatches(scheduler, clock, [&](std::vector<FinderRequest> r) { drained = std::move(r); });
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            if (!scheduler.runNext()) break;
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
            const double hold = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++slices;
            if (hold > longestHold) {
                longestHold = hold;
                longestSlice = slices;
            }
        }
        if (drained.size() != static_cast<std::size_t>(count)) state.SkipWithError("not everything drained");
    }
    state.counters["longest hold ms"] = longestHold;
    state.counters["longest CPU ms"] = longestCpu;
    state.counters["longest is slice"] = longestSlice;
    state.counters["slices"] = slices;
    state.SetItemsProcessed(state.iterations() * count);
}
}  // namespace

BENCHMARK(BM_BatchedDrainOfAFloodedFolder)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainNewFileRequests)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainCutRequestsOfTwentyPaths)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
