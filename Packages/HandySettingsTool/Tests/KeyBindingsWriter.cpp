// A process that changes one key-bindings file, for the stress script
// (scripts/stress-store key-bindings), which kills it at random moments:
//   keybindings-writer <file> run                 turns the bindings on and off
//                                                  until killed;
//   keybindings-writer <file> check <original>    prints "unreadable U lost L
//                                                  stranded S backup-changed B":
//                                                  whether the file still reads,
//                                                  how many of the user's entries in
//                                                  <original> are gone or changed,
//                                                  how many of the tool's bindings
//                                                  are in the file but not on the
//                                                  list of added keys (so "off"
//                                                  would never remove them), and
//                                                  whether the backup differs from
//                                                  <original>;
//   keybindings-writer <file> open                turns the bindings off as the
//                                                  next use does, and prints
//                                                  "temporary T left L": temporary
//                                                  files still in the folder and
//                                                  tool bindings still in the file.
// Exits 0 when every count is 0.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "HandySettingsTool/Core/KeyBindingsFile.h"
#include "HandySettingsTool/Core/PropertyList.h"
#include "PellomarCore/Core/FileSystem.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t maxBytes = 1 << 20;

std::optional<DefaultsValue::Dictionary> dictionaryAt(const fs::path& path) {
    const auto bytes = FileSystem::readFile(path, maxBytes);
    const auto value = bytes ? PropertyList::parse(*bytes) : std::nullopt;
    if (!value || !value->asDictionary()) return std::nullopt;
    return *value->asDictionary();
}

// The tool's bindings in the dictionary: keys holding exactly its action.
std::set<std::string> toolBindings(const DefaultsValue::Dictionary& dict) {
    std::set<std::string> found;
    for (const auto& [key, action] : KeyBindingsFile::bindings()) {
        auto it = dict.find(key);
        if (it != dict.end() && it->second == DefaultsValue(action)) found.insert(key);
    }
    return found;
}

int check(const KeyBindingsFile& file, const fs::path& originalPath) {
    const auto original = dictionaryAt(originalPath);
    const auto dict = dictionaryAt(file.url());
    if (!original) {
        std::printf("the original %s does not read\n", originalPath.c_str());
        return 2;
    }
    int lost = 0, stranded = 0, backupChanged = 0;
    if (dict) {
        for (const auto& [key, value] : *original) {
            auto it = dict->find(key);
            if (it == dict->end() || !(it->second == value)) ++lost;
        }
        const auto listBytes = FileSystem::readFile(file.addedListPath(), maxBytes);
        const auto list = listBytes ? PropertyList::parse(*listBytes) : std::nullopt;
        const auto keys = list ? list->asTextList().value_or(std::vector<std::string>()) : std::vector<std::string>();
        const std::set<std::string> listed(keys.begin(), keys.end());
        for (const auto& key : toolBindings(*dict)) stranded += listed.contains(key) ? 0 : 1;
    }
    if (fs::exists(file.backupPath())) {
        backupChanged = FileSystem::readFile(file.backupPath(), maxBytes) != FileSystem::readFile(originalPath, maxBytes);
    }
    const int unreadable = dict ? 0 : 1;
    std::printf("unreadable %d lost %d stranded %d backup-changed %d\n", unreadable, lost, stranded, backupChanged);
    return unreadable + lost + stranded + backupChanged == 0 ? 0 : 1;
}

int open(const KeyBindingsFile& file) {
    const bool turnedOff = !file.turnOff();
    int temporary = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file.url().parent_path(), error)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++temporary;
    }
    const auto dict = dictionaryAt(file.url());
    const int left = dict ? static_cast<int>(toolBindings(*dict).size()) : -1;
    std::printf("temporary %d left %d%s\n", temporary, left, turnedOff ? "" : " (turning off failed)");
    return turnedOff && temporary == 0 && left == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: keybindings-writer <file> run | check <original> | open\n");
        return 2;
    }
    const KeyBindingsFile file{fs::path(argv[1])};
    if (std::strcmp(argv[2], "run") == 0) {
        for (;;) {
            file.turnOn();
            file.turnOff();
        }
    }
    if (std::strcmp(argv[2], "check") == 0 && argc == 4) return check(file, argv[3]);
    if (std::strcmp(argv[2], "open") == 0) return open(file);
    std::fprintf(stderr, "unknown mode %s\n", argv[2]);
    return 2;
}
