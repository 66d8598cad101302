// How long the extension takes to answer the file manager for a large
// selection: the module loaded as Nautilus loads it, its selection menu asked
// for N selected local files. Run by hand: FinderExtensionBenchmark MODULE.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FinderExtension/Tests/ModuleHarness.h"
#include "FinderExtension/Tests/TestFileInfo.h"

namespace {
ModuleHarness* harness = nullptr;

void selectionMenu(benchmark::State& state) {
    std::vector<NautilusFileInfo*> files;
    for (int i = 0; i < state.range(0); ++i)
        files.push_back(TestFileInfo::forPath("/home/ann/Documents/Reports/report-" + std::to_string(i) + ".txt", false));
    GList* list = nullptr;
    for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, *it);
    for (auto _ : state) {
        GList* items = nautilus_menu_provider_get_file_items(harness->menuProvider(), list);
        benchmark::DoNotOptimize(items);
        if (items) nautilus_menu_item_list_free(items);
    }
    g_list_free_full(list, g_object_unref);
}
BENCHMARK(selectionMenu)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE [benchmark options]\n", argv[0]);
        return 2;
    }
    ModuleHarness loaded(argv[1]);
    if (!loaded.menuProvider()) return 1;
    harness = &loaded;
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
