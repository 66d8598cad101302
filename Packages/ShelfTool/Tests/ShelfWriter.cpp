// A process that owns the shelf's store for a while, for the stress script
// (scripts/stress-store shelf):
//   shelf-writer <file> <prefix>              opens the store and parks the texts
//                                              "<prefix>.<n>" a few at a time until
//                                              killed, printing each once its save is
//                                              acknowledged (or "refused <text>");
//   shelf-writer <file> --check <acks>...     opens the store as the program does and
//                                              exits 0 when it holds every acknowledged
//                                              text and no temporary file is left
//                                              beside it, printing the counts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "ShelfTool/Core/ShelfStore.h"
#include "ShelfTool/Testing/ShelfFakes.h"

namespace fs = std::filesystem;

namespace {
long temporaryFiles(const fs::path& file) {
    const auto prefix = FileSystem::temporaryPrefix(file.filename().string());
    long count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

int check(const fs::path& file, int ackCount, char** acks) {
    FakeBookmarks bookmarks;
    SystemClock clock;
    bool unreadable = false;
    Log::setSink([&](const LogRecord& record) {
        if (record.message.rfind("Shelf storage unreadable", 0) == 0) unreadable = true;
    });
    ShelfStore store(file, bookmarks, clock);
    std::set<std::string> texts;
    for (const auto& item : store.items()) {
        if (const auto* text = item.text()) texts.insert(text->text);
    }
    long checked = 0, lost = 0;
    for (int i = 0; i < ackCount; ++i) {
        std::ifstream in(acks[i]);
        for (std::string text; std::getline(in, text);) {
            if (text.rfind("refused ", 0) == 0) continue;  // a save that was not acknowledged
            ++checked;
            if (texts.count(text) == 0) ++lost;
        }
    }
    const long left = temporaryFiles(file);
    std::printf("acknowledged %ld lost %ld items on the shelf %zu, temporary files left after opening %ld%s\n", checked, lost,
                store.items().size(), left, unreadable ? ", the store was unreadable" : "");
    return lost == 0 && left == 0 && !unreadable ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == "--check") return check(argv[1], argc - 3, argv + 3);
    if (argc != 3) return 2;
    FakeBookmarks bookmarks;
    SystemClock clock;
    // The store writes on a worker, as in the program: a few texts are parked
    // at a time, so that later lists replace earlier ones still waiting, and
    // each is acknowledged once a flush has written them.
    WorkerThread worker;
    ShelfStore store(argv[1], bookmarks, clock, std::nullopt, &worker);
    const std::string prefix = argv[2];
    for (long i = 0;;) {
        std::vector<std::string> texts;
        for (const long end = i + 1 + i % 4; i < end; ++i) {
            texts.push_back(prefix + "." + std::to_string(i));
            store.addText(texts.back());
        }
        const bool saved = store.flush();
        for (const auto& text : texts) std::printf(saved ? "%s\n" : "refused %s\n", text.c_str());
        std::fflush(stdout);
    }
}
