/*
 * Manages the login item as one desktop file: status() reads and classifies that file on each
 * call, and set() compares the wanted state with it before writing, moving aside or unlinking.
 * Writing goes through an atomic replace with mode 0644, the umask applied. Only an entry whose
 * Exec starts this program is ever replaced or removed. A foreign entry is renamed to a free
 * sibling when turning on, and left alone when turning off.
 */
#include "PellomarCore/Linux/XdgAutostartLoginItem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/FileSystem.h"

namespace {
// Cap passed to the read of the entry; an entry the read refuses is treated as foreign.
constexpr std::size_t maxEntryBytes = 64 * 1024;

// True when both paths name the same file on disk or, when that check fails or errors (say the
// file is gone), when they match after normalization, e.g. /usr/bin/../bin/kit and /usr/bin/kit.
bool sameProgram(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return a.lexically_normal() == b.lexically_normal();
}
}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path program) : program_(std::move(program)) {}

std::filesystem::path XdgAutostartLoginItem::entryPath() {
    return FileSystem::configHome() / "autostart" / "org.pellomar.Kit.desktop";
}

std::string XdgAutostartLoginItem::entryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pellomar Kit\n"
           "Comment=Starts Pellomar Kit when you log in\n"
           "Exec=" +
           DesktopEntry::execValue({program.string()}) +
           "\n"
           "Icon=org.pellomar.Kit\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItem::Status XdgAutostartLoginItem::status() const {
    const auto path = entryPath();
    struct stat info {};
    // A missing entry is not registered; any other lstat failure, such as a permission error,
    // counts as foreign so set() will not overwrite it. lstat rather than stat, so a symlink is
    // seen as a link and rejected below.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Status::notRegistered : Status::foreign;
    if (!S_ISREG(info.st_mode)) return Status::foreign;
    const auto text = FileSystem::readFile(path, maxEntryBytes);
    if (!text) return Status::foreign;
    const auto keys = DesktopEntry::mainGroup(*text);
    if (!keys || !keys->count("Exec")) return Status::foreign;
    const auto arguments = DesktopEntry::parseExec(keys->at("Exec"));
    // Only the first Exec word, the program, decides ownership; the arguments after it are not
    // compared.
    if (!arguments || arguments->empty() || !sameProgram(arguments->front(), program_)) return Status::foreign;
    const auto value = [&](const char* key) { return keys->count(key) ? keys->at(key) : std::string(); };
    // Either switch counts as disabled: the file is still ours, so set(true) rewrites it with the
    // enabled text.
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") return Status::disabled;
    return Status::enabled;
}

bool XdgAutostartLoginItem::setAside(const std::filesystem::path& path) const {
    if (auto moved = FileSystem::renameToFreeSibling(path, ".set-aside")) {
        log_.notice("Moved an autostart entry that is not ours aside to %s", moved->filename().string());
        return true;
    }
    return false;
}

void XdgAutostartLoginItem::set(bool on) {
    const auto path = entryPath();
    const Status now = status();
    if (on) {
        if (now == Status::enabled) return;
        std::error_code ec;
        // A failure here is not checked; the write below then fails and logs the error.
        std::filesystem::create_directories(path.parent_path(), ec);
        // A foreign entry has to be moved aside before the write, so another program's entry is
        // never clobbered.
        if (now == Status::foreign && !setAside(path)) {
            log_.error("Login item %s failed: %s", "on", "the entry in its place could not be moved aside");
            return;
        }
        if (!FileSystem::writeAtomically(path, entryText(program_), 0644, {.umaskApplies = true}))
            log_.error("Login item %s failed: %s", "on", std::strerror(errno));
        return;
    }
    // Turning off: nothing to do when absent; disabled and enabled entries, both ours, are
    // unlinked below.
    if (now == Status::notRegistered) return;
    if (now == Status::foreign) {
        // Not ours: it starts something else, and it stays as the user left it.
        log_.notice("The autostart entry is not ours; left as it is");
        return;
    }
    // ENOENT means the file vanished after status() read it, which already reaches the goal.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) log_.error("Login item %s failed: %s", "off", std::strerror(errno));
}
