// Creating many files of one kind in one folder: every creation reads the
// folder once to find the numbers taken, instead of trying n names for the n-th file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Testing/FileKinds.h"

namespace fs = std::filesystem;

namespace {

fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "pellomar-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer and creates the folder; on failure
    // the run aborts.
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void createFiles(benchmark::State& state, const FileKind& kind) {
    // The file count, 1000 in each registration below.
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Creating and removing the folder are kept out of the timing, so only the file creations
        // are measured.
        state.PauseTiming();
        const fs::path folder = makeFolder();
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            // Every creation targets the same folder, so each new file must find a free name among
            // the files already made there.
            auto created = FileCreator::create(kind, folder, nullptr);
            if (!created) state.SkipWithError("creation failed");
            benchmark::DoNotOptimize(created);
        }
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    // Reports items per second over all files: 3 iterations of 1000 files count as 3000 items.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CreateTextFiles(benchmark::State& state) {
    createFiles(state, kindWithID("txt"));
}
void BM_CreateWordDocuments(benchmark::State& state) {
    createFiles(state, kindWithID("docx"));
}
void BM_CreatePhotoshopDocuments(benchmark::State& state) {
    createFiles(state, kindWithID("psd"));
}

}  // namespace

BENCHMARK(BM_CreateTextFiles)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateWordDocuments)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePhotoshopDocuments)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
