#include "HandySettingsTool/Core/HandySetting.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"

namespace {

// Double quotes as the catalogue shows them, unless the shell would read
// something inside them; then single quotes, each quote in the text closed,
// escaped and opened again.
std::string quoted(const std::string& text) {
    if (text.find_first_of("$`\\\"!") == std::string::npos) return "\"" + text + "\"";
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string valuePart(const PreferenceValue& value) {
    if (const bool* b = value.asBool()) return std::string("-bool ") + (*b ? "true" : "false");
    return "-string " + quoted(*value.asString());
}

}  // namespace

std::string HandySetting::command() const {
    std::vector<std::string> commands;
    for (const auto& write : writes) {
        const std::string domain = write.key.domain == PreferenceKey::globalDomain ? "-g" : write.key.domain;
        commands.push_back("defaults write " + domain + " " + write.key.key + " " + valuePart(write.value));
    }
    if (restartsFinder) commands.emplace_back("killall Finder");
    std::string text;
    for (const auto& c : commands) {
        if (!text.empty()) text += "; ";
        text += c;
    }
    return text;
}

std::vector<HandySetting> HandySetting::all() {
    const Bundle& bundle = Bundle::module("HandySettingsTool");
    return all(HomeFolder::real(), [&bundle](const char* english) { return bundle.localized(english); });
}

std::vector<HandySetting> HandySetting::all(const std::string& homeFolder, const std::function<std::string(const char*)>& tr) {
    const std::string finder = "com.apple.finder";
    auto on = [](std::string domain, std::string key) {
        return Write{PreferenceKey{std::move(domain), std::move(key)}, PreferenceValue::flag(true)};
    };
    auto text = [](std::string domain, std::string key, std::string value) {
        return Write{PreferenceKey{std::move(domain), std::move(key)}, PreferenceValue::text(std::move(value))};
    };
    return {
        {"extensions",
         tr("Show file extensions"),
         tr("Shows .docx, .pdf and the like after every file name, so you see what kind of file it is."),
         {on(PreferenceKey::globalDomain, "AppleShowAllExtensions")},
         true,
         true,
         tr("Files always shows file extensions: there is nothing to change.")},
        {"pathBar",
         tr("Show the path bar"),
         tr("Shows at the top of a Files window in which folder you are, like the address bar on Windows."),
         {on(finder, "ShowPathbar")},
         true,
         true,
         tr("Files always shows the folder you are in at the top of its window.")},
        {"statusBar",
         tr("Show the status bar"),
         tr("Shows how many items a folder holds and how much space is left."),
         {on(finder, "ShowStatusBar")},
         true,
         true,
         tr("Files shows how many items you selected at the bottom of its window; Properties of a folder shows its size and the "
            "free space.")},
        {"foldersFirst",
         tr("Folders on top"),
         tr("Sorts folders above files, as on Windows."),
         {on(finder, "_FXSortFoldersFirst")},
         true,
         true,
         tr("Files > Preferences > Sort Folders Before Files")},
        {"listView",
         tr("List view"),
         tr("Opens folders as a list with details instead of icons, from the next folder you open."),
         {text(finder, "FXPreferredViewStyle", "Nlsv")},
         true,
         true,
         tr("In a Files window, click the list view button at the top right. Files keeps it for new folders.")},
        {"newWindowHome",
         tr("A new Files window opens your home folder"),
         tr("A new Files window starts in your home folder."),
         {text(finder, "NewWindowTarget", "PfHm"), text(finder, "NewWindowTargetPath", HomeFolder::fileURL(homeFolder))},
         true,
         true,
         tr("Files opens a new window in your home folder already.")},
        {"zipToTrash",
         tr("Move a zip file to the Bin after unpacking"),
         tr("After you open a zip file, the zip goes to the Bin and only the unpacked folder stays."),
         {text("com.apple.archiveutility", "dearchive-move-after", "~/.Trash")},
         true,
         false,
         tr("Files has no such option: after opening a zip file, move it to the Bin yourself (Delete key).")},
        {"hiddenFiles",
         tr("Show hidden files"),
         tr("Also shows files your system normally hides. Off by default, because they are mostly system files you "
            "should leave alone. Ctrl+H toggles it too."),
         {on(finder, "AppleShowAllFiles")},
         false,
         true,
         tr("In a Files window, press Ctrl+H.")},
    };
}

namespace HomeFolder {

std::string real() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return FileSystem::homeFolder().string();
}

std::string fileURL(const std::string& absolutePath) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    if (out.back() != '/') out += '/';
    return out;
}

}  // namespace HomeFolder
