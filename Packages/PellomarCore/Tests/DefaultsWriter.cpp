// A second process sharing one suite file, for the defaults tests and the
// stress script (scripts/stress-store):
//   defaults-writer <file> <prefix> <count>   writes "<prefix>.<n>" = n for n < count,
//                                              one write at a time; count 0 writes
//                                              until killed, printing each key once
//                                              its write is acknowledged (or "refused
//                                              <key>" when the write failed);
//   defaults-writer <file> --hold <ms> [--once] [--store <suite>]
//                                              keeps the suite's lock busy: takes it as a
//                                              writer does, holds it <ms> milliseconds,
//                                              lets go and takes it again at once, until
//                                              its standard input closes (which also ends
//                                              a hold under way); with --once it ends
//                                              after the first hold. Before it lets go
//                                              the last time it stores the values of
//                                              <suite> (a suite file's text) over the
//                                              file, as a writer under the lock does.
//                                              Prints "started" once it first holds the
//                                              lock and, at the end, "held <n> times";
//   defaults-writer <file> --turns            takes the suite's lock as a writer does and
//                                              prints "took <n>"; at each line on its
//                                              standard input it waits (up to 5 s) until
//                                              another writer stands in line for the lock,
//                                              lets go and at once asks again; it ends
//                                              when its input closes;
//   defaults-writer <file> --check <acks>...  exits 0 when the suite decodes and
//                                              holds every acknowledged key, printing
//                                              the number of keys checked and lost.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/SuiteCodec.h"
#include "PellomarCore/Core/SuiteLock.h"

namespace {
int check(const std::filesystem::path& file, int ackCount, char** acks) {
    const auto text = FileSystem::readFile(file, SuiteCodec::Limits{}.maxBytes);
    const auto values = text ? SuiteCodec::decode(*text) : std::nullopt;
    if (!values) {
        std::printf("unreadable suite file\n");
        return 1;
    }
    long checked = 0, lost = 0;
    for (int i = 0; i < ackCount; ++i) {
        std::ifstream in(acks[i]);
        for (std::string key; std::getline(in, key);) {
            if (key.rfind("refused ", 0) == 0) continue;  // a write that was not acknowledged
            ++checked;
            const auto dot = key.rfind('.');
            const auto it = values->find(key);
            if (it == values->end() ||
                !(it->second == DefaultsValue(static_cast<std::int64_t>(std::atoll(key.c_str() + dot + 1)))))
                ++lost;
        }
    }
    std::printf("acknowledged %ld lost %ld keys in file %zu\n", checked, lost, values->size());
    return lost == 0 ? 0 : 1;
}

// Stores `values` (a suite's text) over what the file holds; with the lock held.
bool store(const std::filesystem::path& file, const std::string& values) {
    const auto mine = SuiteCodec::decode(values);
    if (!mine) return false;
    std::map<std::string, DefaultsValue> held;
    if (std::filesystem::exists(file)) {
        const auto text = FileSystem::readFile(file, SuiteCodec::Limits{}.maxBytes);
        auto decoded = text ? SuiteCodec::decode(*text) : std::nullopt;
        if (!decoded) return false;
        held = std::move(*decoded);
    }
    for (const auto& [key, value] : *mine) held.insert_or_assign(key, value);
    const auto text = SuiteCodec::encode(held);
    return text && FileSystem::writeAtomically(file, *text, 0600);
}

// Another process that keeps the suite's lock busy, holding it for most of its loop.
int holdBusy(const std::filesystem::path& file, std::chrono::milliseconds hold, bool once,
             const std::optional<std::string>& values) {
    long taken = 0;
    for (bool last = false; !last;) {
        const SuiteLock lock(file.parent_path(), std::chrono::seconds(10));
        if (!lock.held()) {
            std::printf("not locked: %s\n", lock.error().c_str());
            return 1;
        }
        if (taken++ == 0) {
            std::printf("started\n");
            std::fflush(stdout);
        }
        // Held until the time is up or the input closes (the other side is done).
        pollfd closing{STDIN_FILENO, POLLIN, 0};
        last = ::poll(&closing, 1, static_cast<int>(hold.count())) != 0 || once;
        if (last && values && !store(file, *values)) {
            std::printf("not stored\n");
            return 1;
        }
    }
    std::printf("held %ld times\n", taken);
    return 0;
}
// Whether another writer holds the turnstile of `folder`'s lock: it waits for the lock.
bool writerInLine(const std::filesystem::path& folder) {
    const FileSystem::UniqueFd turnstile(::open((folder / SuiteLock::turnstileName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!turnstile) return false;
    return ::flock(turnstile.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A writer that takes the lock again as soon as it lets go, whenever told to.
int takeTurns(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    for (long taken = 1;; ++taken) {
        const SuiteLock lock(folder, std::chrono::seconds(30));
        if (!lock.held()) {
            std::printf("not locked: %s\n", lock.error().c_str());
            return 1;
        }
        std::printf("took %ld\n", taken);
        std::fflush(stdout);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) return 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!writerInLine(folder) && std::chrono::steady_clock::now() < deadline) {
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == "--check") return check(argv[1], argc - 3, argv + 3);
    if (argc == 3 && std::string(argv[2]) == "--turns") return takeTurns(argv[1]);
    if (argc >= 4 && std::string(argv[2]) == "--hold") {
        bool once = false;
        std::optional<std::string> values;
        for (int i = 4; i < argc; ++i) {
            const std::string option = argv[i];
            if (option == "--once") {
                once = true;
            } else if (option == "--store" && i + 1 < argc) {
                values = argv[++i];
            } else {
                return 2;
            }
        }
        return holdBusy(argv[1], std::chrono::milliseconds(std::atol(argv[3])), once, values);
    }
    if (argc != 4) return 2;
    FileDefaults store(argv[1]);
    const std::string prefix = argv[2];
    const long count = std::atol(argv[3]);
    for (long i = 0; count == 0 || i < count; ++i) {
        const std::string key = prefix + "." + std::to_string(i);
        const bool written = store.trySet(key, DefaultsValue(static_cast<std::int64_t>(i)));
        if (count != 0 && !written) return 1;
        if (count == 0) {
            std::printf(written ? "%s\n" : "refused %s\n", key.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
