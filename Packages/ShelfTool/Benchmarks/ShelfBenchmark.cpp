// How long the main thread is held by the shelf with many items: a drop of
// many files on the open shelf, one item added to a large shelf, one file
// added, one item removed and one change in a watched folder on a large shelf
// of files, opening a large shelf and opening it again, the first use of a large shelf after a
// start, and the tool's start-up with a large store file. Each timed
// step includes the events it leaves queued (layout, painting), since they
// too run on the main thread before the user sees the result.
//   ShelfToolBenchmark [--benchmark_min_time=0.01]   (offscreen unless QT_QPA_PLATFORM is set)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Testing/TestServices.h"
#include "ShelfTool/Core/FolderWatcher.h"
#include "ShelfTool/Core/ShelfItem.h"
#include "ShelfTool/Linux/InodeBookmarks.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "ShelfTool/UI/ShelfView.h"

namespace fs = std::filesystem;

namespace {
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pellomar-shelf-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// Resident memory of the process, in MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The folder the benchmark's files go in, made once per program run.
const fs::path& filesFolder() {
    static Folder folder;
    return folder.path;
}

// `count` files, a hundred to a folder, in a folder of their own, made once per program run.
const std::vector<fs::path>& files(int count) {
    static std::map<int, std::vector<fs::path>> made;
    auto& list = made[count];
    if (list.empty()) {
        const auto dir = filesFolder() / std::to_string(count);
        for (int i = 0; i < count; ++i) {
            const auto sub = dir / std::to_string(i / 100);
            if (i % 100 == 0) fs::create_directories(sub);
            list.push_back(sub / ("file-" + std::to_string(i) + ".txt"));
            std::ofstream(list.back()) << i;
        }
    }
    return list;
}

// A file no shelf holds yet.
fs::path freshFile() {
    static int made = 0;
    const auto dir = filesFolder() / "fresh";
    fs::create_directories(dir);
    auto path = dir / ("fresh-" + std::to_string(made++) + ".txt");
    std::ofstream(path) << "fresh";
    return path;
}

// Folders watched by the test: it calls the shelf's handler as the system would after a change.
struct CapturedFolders final : FolderWatcher {
    std::set<fs::path> folders;
    Changed changed;
    void watch(const std::set<fs::path>& watched, Changed call) override {
        folders = watched;
        changed = std::move(call);
    }
};

// A store file of `count` items: texts, or files (kind 1).
void writeStore(const fs::path& storage, int count, int kind) {
    std::vector<ShelfItem> items;
    InodeBookmarks bookmarks;
    for (int i = 0; i < count; ++i) {
        if (kind == 1) {
            const auto& file = files(count)[std::size_t(i)];
            items.push_back({FileSystem::randomUUID(), ShelfItem::File{*bookmarks.make(file), file.filename().string()}});
        } else {
            items.push_back({FileSystem::randomUUID(), ShelfItem::Text{"Parked text number " + std::to_string(i)}});
        }
    }
    fs::create_directories(storage.parent_path());
    std::ofstream(storage) << ShelfCodec::encode(items);
}

struct Shelf {
    Folder folder;
    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    InodeBookmarks bookmarks;
    CapturedFolders folders;
    WorkerThread worker;  // the program's shared worker (the store writes on a thread of its own)
    std::unique_ptr<ShelfTool> tool;

    Shelf() { test.services.background = &worker; }
    fs::path storage() const { return folder.path / "Pellomar Kit" / "Shelf.json"; }
    void make() {
        tool = std::make_unique<ShelfTool>(test.services, ShelfServices{.bookmarks = &bookmarks, .folders = &folders}, storage());
    }
    // The tool over a store of `count` files, its shelf open and every timer of the opening run out.
    void openOverFiles(int count) {
        writeStore(storage(), count, 1);
        make();
        tool->window().show();
        settle();
        test.scheduler.advance(std::chrono::seconds(2));
        settle();
    }
};

// A drop of range(0) files on the open, empty shelf.
void BM_DropFilesOnTheOpenShelf(benchmark::State& state) {
    const auto& dropped = files(int(state.range(0)));
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : dropped) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data.setUrls(urls);
    Shelf shelf;
    shelf.make();
    shelf.tool->window().show();
    settle();
    for (auto _ : state) {
        shelf.tool->window().view()->drop(data);
        settle();
        state.PauseTiming();
        if (shelf.tool->store().items().size() != dropped.size()) state.SkipWithError("not every file was parked");
        std::set<std::string> ids;
        for (const auto& item : shelf.tool->store().items()) ids.insert(item.id);
        shelf.tool->store().remove(ids);
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropFilesOnTheOpenShelf)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// One more text on the open shelf that holds range(0) items already: the
// main thread's part. The write it leaves to the worker is timed apart after
// the run ("write_ms": one more add flushed at once, once the worker is done).
void BM_AddOneItemToTheOpenShelf(benchmark::State& state) {
    Shelf shelf;
    writeStore(shelf.storage(), int(state.range(0)), 0);
    shelf.make();
    shelf.tool->window().show();
    settle();
    for (auto _ : state) {
        shelf.tool->store().addText("one more");
        settle();
    }
    shelf.tool->store().flush();
    const auto start = std::chrono::steady_clock::now();
    shelf.tool->store().addText("one more");
    shelf.tool->store().flush();
    state.counters["write_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
BENCHMARK(BM_AddOneItemToTheOpenShelf)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One file added to the open shelf that holds range(0) files already; the
// file is taken off again, untimed, so the shelf keeps its size.
void BM_AddOneFileToTheOpenShelf(benchmark::State& state) {
    Shelf shelf;
    shelf.openOverFiles(int(state.range(0)));
    auto& store = shelf.tool->store();
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = freshFile();
        state.ResumeTiming();
        store.addFiles({file});
        settle();
        state.PauseTiming();
        if (store.items().size() != std::size_t(state.range(0)) + 1) state.SkipWithError("the file was not parked");
        store.remove({store.items().back().id});
        settle();
        state.ResumeTiming();
    }
    store.flush();
}
BENCHMARK(BM_AddOneFileToTheOpenShelf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One file item, from the middle of the open shelf that holds range(0) files,
// removed; it is parked again, untimed, so the shelf keeps its size.
void BM_RemoveOneItemFromTheOpenShelf(benchmark::State& state) {
    Shelf shelf;
    shelf.openOverFiles(int(state.range(0)));
    auto& store = shelf.tool->store();
    for (auto _ : state) {
        state.PauseTiming();
        const auto& item = store.items()[store.items().size() / 2];
        const auto id = item.id;
        const auto path = store.resolvedPath(item);
        state.ResumeTiming();
        store.remove({id});
        settle();
        state.PauseTiming();
        if (!path || store.items().size() != std::size_t(state.range(0)) - 1) state.SkipWithError("nothing was removed");
        if (path) store.addFiles({*path});
        settle();
        state.ResumeTiming();
    }
    store.flush();
}
BENCHMARK(BM_RemoveOneItemFromTheOpenShelf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One change in a folder the open shelf of range(0) files watches (a file
// comes in): the report of the change and what the shelf does with it once
// the burst it may belong to is over.
void BM_OneFolderChangeOnTheOpenShelf(benchmark::State& state) {
    Shelf shelf;
    shelf.openOverFiles(int(state.range(0)));
    if (shelf.folders.folders.empty() || !shelf.folders.changed) state.SkipWithError("no folder is watched");
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(*shelf.folders.folders.begin() / ("download-" + std::to_string(state.iterations()))) << "x";
        state.ResumeTiming();
        shelf.folders.changed();
        shelf.test.scheduler.advance(std::chrono::milliseconds(150));
        settle();
    }
}
BENCHMARK(BM_OneFolderChangeOnTheOpenShelf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the shelf (the tool made, then its panel shown the first time) over
// a store of range(0) texts or (range(1) == 1) files; counts the memory it adds.
void BM_OpenTheShelf(benchmark::State& state) {
    const int count = int(state.range(0));
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto shelf = std::make_unique<Shelf>();
        writeStore(shelf->storage(), count, int(state.range(1)));
        settle();
        const double before = residentMiB();
        state.ResumeTiming();
        shelf->make();
        shelf->tool->window().show();
        settle();
        state.PauseTiming();
        added = residentMiB() - before;
        if (shelf->tool->store().items().size() != std::size_t(count)) state.SkipWithError("the shelf did not load");
        shelf.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["added_MiB"] = added;
}
BENCHMARK(BM_OpenTheShelf)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The open shelf of range(0) files, already read, closed and opened again:
// the main loop's hold from the click until the panel is drawn.
void BM_ReopenTheShelf(benchmark::State& state) {
    Shelf shelf;
    shelf.openOverFiles(int(state.range(0)));
    auto& window = shelf.tool->window();
    // The items in, as read off the main loop.
    while (!shelf.tool->store().isLoaded()) {
        ::usleep(1000);
        shelf.test.scheduler.runPending();
        settle();
    }
    for (auto _ : state) {
        state.PauseTiming();
        window.close();
        settle();
        state.ResumeTiming();
        window.show();
        settle();
    }
    if (shelf.tool->store().items().size() != std::size_t(state.range(0))) state.SkipWithError("the shelf did not load");
    shelf.tool->store().flush();
}
BENCHMARK(BM_ReopenTheShelf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first use of a shelf of range(0) files after the program's start: its
// panel opened (range(1) == 0) or the tray icon clicked, which shows the
// tool's status line (range(1) == 1). What is timed is each stretch the main
// loop is held, from the click until the items are in: "hold_ms" is the
// longest over the runs, "ready_ms" the time until the items were in. The
// hold of a shelf of 0 items is the yardstick: a larger shelf should hold the
// loop no more than a frame (16 ms) longer.
void BM_FirstUse(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool click = state.range(1) == 1;
    double longest = 0, ready = 0;
    for (auto _ : state) {
        auto shelf = std::make_unique<Shelf>();
        writeStore(shelf->storage(), count, 1);
        shelf->make();
        settle();
        const auto start = std::chrono::steady_clock::now();
        auto since = start;
        const auto held = [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - since).count());
            since = now;
        };
        {
            auto status = click ? shelf->tool->makeStatus() : nullptr;
            if (!click) shelf->tool->window().show();
            settle();
            held();
            // The main loop, idle but for what the program posts to it, until the items are in
            // (an empty shelf's status needs none).
            while (!shelf->tool->store().isLoaded() && !shelf->tool->store().isEmpty()) {
                ::usleep(1000);
                since = std::chrono::steady_clock::now();
                shelf->test.scheduler.runPending();
                settle();
                held();
            }
        }
        ready = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (shelf->tool->store().items().size() != std::size_t(count)) state.SkipWithError("the shelf did not load");
        shelf.reset();
    }
    state.counters["hold_ms"] = longest;
    state.counters["ready_ms"] = ready;
}
BENCHMARK(BM_FirstUse)->ArgsProduct({{0, 10000, 100000}, {0, 1}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the tool costs at the program's start-up over a store of range(0)
// texts: it is made and asked for its tray indicator, as the registry does.
void BM_ToolStartUp(benchmark::State& state) {
    Shelf shelf;
    writeStore(shelf.storage(), int(state.range(0)), 0);
    for (auto _ : state) {
        shelf.make();
        benchmark::DoNotOptimize(shelf.tool->menuBarIndicator());
        state.PauseTiming();
        shelf.tool.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToolStartUp)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
