/*
 * Builds the eight-entry catalogue and resolves the home folder and the file URL that one entry
 * writes. The no-argument all() passes the real home folder and the module's localizer to the
 * two-argument form, which builds each entry by aggregate initialisation. In field order these are
 * id, title, explanation, writes, suggested, restartsFinder and manualStep, with alreadySo left
 * false. HomeFolder::real reads the user database, and fileURL percent-encodes a path as a
 * directory URL.
 */
#include "HandySettingsTool/Core/HandySetting.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "HandySettingsTool/Core/HandyTexts.h"
#include "PellomarCore/Core/FileSystem.h"

std::vector<HandySetting> HandySetting::all() {
    return all(HomeFolder::real(), HandyTexts::localized);
}

std::vector<HandySetting> HandySetting::all(const std::string& homeFolder,
                                            const std::function<std::string(const char*)>& localized) {
    const std::string finder = "com.apple.finder";
    const std::string gtk3FileChooser = "org.gtk.Settings.FileChooser";
    // Builds a Write that sets the key to the flag true.
    auto on = [](std::string domain, std::string key) {
        return Write{PreferenceKey{std::move(domain), std::move(key)}, PreferenceValue::flag(true)};
    };
    // Builds a Write that sets the key to the given text.
    auto text = [](std::string domain, std::string key, std::string value) {
        return Write{PreferenceKey{std::move(domain), std::move(key)}, PreferenceValue::text(std::move(value))};
    };
    // In each entry, the two bools after the writes are suggested and then restartsFinder. For
    // example, hiddenFiles is not suggested, and zipToTrash does not restart the file manager.
    return {
        {"extensions",
         localized("Show file extensions"),
         localized("Shows .docx, .pdf and the like after every file name, so you see what kind of file it is."),
         {on(PreferenceKey::globalDomain, "AppleShowAllExtensions")},
         true,
         true,
         localized("Files always shows file extensions: there is nothing to change.")},
        {"pathBar",
         localized("Show the path bar"),
         localized("Shows at the top of a Files window in which folder you are, like the address bar on Windows."),
         {on(finder, "ShowPathbar")},
         true,
         true,
         localized("Files always shows the folder you are in at the top of its window.")},
        {"statusBar",
         localized("Show the status bar"),
         localized("Shows how many items a folder holds and how much space is left."),
         {on(finder, "ShowStatusBar")},
         true,
         true,
         localized(
             "Files shows how many items you selected at the bottom of its window; Properties of a folder shows its size and the "
             "free space.")},
        {"foldersFirst",
         localized("Folders on top"),
         localized("Sorts folders above files, as on Windows."),
         // GTK 3 programs' file chooser keeps its own setting, beside GTK 4's.
         {on(finder, "_FXSortFoldersFirst"), on(gtk3FileChooser, "sort-directories-first")},
         true,
         true,
         localized("Files > Preferences > Sort Folders Before Files")},
        {"listView",
         localized("List view"),
         localized("Opens folders as a list with details instead of icons, from the next folder you open."),
         {text(finder, "FXPreferredViewStyle", "Nlsv")},
         true,
         true,
         localized("In a Files window, click the list view button at the top right. Files keeps it for new folders.")},
        {"newWindowHome",
         localized("A new Files window opens your home folder"),
         localized("A new Files window starts in your home folder."),
         {text(finder, "NewWindowTarget", "PfHm"), text(finder, "NewWindowTargetPath", HomeFolder::fileURL(homeFolder))},
         true,
         true,
         localized("Files opens a new window in your home folder already.")},
        {"zipToTrash",
         localized("Move a zip file to the Trash after unpacking"),
         localized("After you open a zip file, the zip goes to the Trash and only the unpacked folder stays."),
         {text("com.apple.archiveutility", "dearchive-move-after", "~/.Trash")},
         true,
         false,
         localized("Files has no such option: after opening a zip file, move it to the Trash yourself (Delete key).")},
        {"hiddenFiles",
         localized("Show hidden files"),
         localized("Also shows files your system normally hides. Off by default, because they are mostly system files you "
                   "should leave alone. Ctrl+H toggles it too."),
         {on(finder, "AppleShowAllFiles")},
         false,
         true,
         localized("In a Files window, press Ctrl+H.")},
    };
}

namespace HomeFolder {

std::string real() {
    // sysconf returns -1 when the system sets no limit, in which case a 16384-byte buffer is used
    // instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 with found null when the user has no entry. An empty or relative pw_dir
    // is also rejected, and the code falls back to FileSystem::homeFolder().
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
        // The kept set is ASCII letters, digits and the listed punctuation. Every other byte,
        // including each byte of a multi-byte UTF-8 character, is encoded.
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
