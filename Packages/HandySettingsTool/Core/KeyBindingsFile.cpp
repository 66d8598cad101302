/*
 * Keeps the user's key-bindings property list in step with the eight Home and End bindings, adding
 * and removing only what the tool itself added. turnOn and turnOff each sweep stale temporary
 * files first. They then read the dictionary through read(), which follows a link to its target
 * and parses any property-list form, and write the XML form back through write(), which first
 * copies an existing file once to the backup sibling. The added-keys list is a second sibling file
 * of texts: turnOn writes it before the bindings and restores it if the bindings write fails, and
 * turnOff trusts a listed key only while it still holds the tool's action. isOn only reads.
 */
#include "HandySettingsTool/Core/KeyBindingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "HandySettingsTool/Core/HandySetting.h"
#include "HandySettingsTool/Core/PropertyList.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/FileSystem.h"

namespace {

// Size limit passed to each FileSystem::readFile call here: for the dictionary, for the added list
// and for the file copied to the backup.
constexpr std::size_t maxFileBytes = 4 * 1024 * 1024;
// Key characters as UTF-8 bytes; bindings() puts "$" and "^" before them to form the eight keys.
const std::string home = "\xEF\x9C\xA9";  // U+F729
const std::string end = "\xEF\x9C\xAB";   // U+F72B

// Appends to the full file name rather than replacing its extension: DefaultKeyBinding.dict with
// "pellomar-added" gives DefaultKeyBinding.dict.pellomar-added in the same folder.
std::filesystem::path sibling(const std::filesystem::path& file, const char* extension) {
    return file.parent_path() / (file.filename().string() + "." + extension);
}

// lstat does not follow links, so a link counts as an entry even when its target is missing.
// read() then gets past its first test, and the failed read of the target reports unreadable
// rather than no file.
bool anyEntryAt(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes `bytes` to a new file at `path`, never replacing anything there: a
// temporary sibling (named as writeAtomically names its own, so the same sweep
// finds it after a kill), flushed, then renamed only where no name exists.
bool writeOnce(const std::filesystem::path& path, const std::string& bytes, unsigned mode) {
    // The temporary name is FileSystem::temporaryPrefix of the final name followed by
    // FileSystem::randomHex(8). This is what lets FileDefaults::sweepTemporaryFiles on the backup
    // path find and remove it later.
    const auto temp = path.parent_path() / (FileSystem::temporaryPrefix(path.filename().string()) + FileSystem::randomHex(8));
    // O_EXCL and O_NOFOLLOW make open fail rather than reuse an existing entry or follow a link at
    // the temporary name. mode carries the permissions of the file being copied.
    FileSystem::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) return false;
    const bool ok =
        FileSystem::writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close() && FileSystem::renameNoReplace(temp, path);
    // On any failure the temporary file is removed. An entry that already held the final name is
    // left as it was.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

KeyBindingsFile KeyBindingsFile::standard() {
    return KeyBindingsFile(std::filesystem::path(HomeFolder::real()) / "Library/KeyBindings/DefaultKeyBinding.dict");
}

const std::map<std::string, std::string>& KeyBindingsFile::bindings() {
    // Function-local static, built once on first use and then shared read-only by isOn, turnOn and
    // turnOff.
    static const std::map<std::string, std::string> map = {
        {home, "moveToBeginningOfLine:"},
        {end, "moveToEndOfLine:"},
        {"$" + home, "moveToBeginningOfLineAndModifySelection:"},
        {"$" + end, "moveToEndOfLineAndModifySelection:"},
        {"^" + home, "moveToBeginningOfDocument:"},
        {"^" + end, "moveToEndOfDocument:"},
        {"^$" + home, "moveToBeginningOfDocumentAndModifySelection:"},
        {"^$" + end, "moveToEndOfDocumentAndModifySelection:"},
    };
    return map;
}

std::filesystem::path KeyBindingsFile::addedListPath() const {
    return sibling(url_, "pellomar-added");
}

std::filesystem::path KeyBindingsFile::backupPath() const {
    return sibling(url_, "pellomar-backup");
}

// Where the dictionary really lies: the file, or the target of the link the file is.
std::filesystem::path KeyBindingsFile::target() const {
    // With an error_code, is_symlink reports false on error. A plain file, a missing path or a
    // link that cannot be resolved all come back as url_ unchanged.
    std::error_code error;
    if (std::filesystem::is_symlink(url_, error)) {
        const auto resolved = std::filesystem::weakly_canonical(url_, error);
        if (!error) return resolved;
    }
    return url_;
}

std::variant<std::optional<DefaultsValue::Dictionary>, KeyBindingsFile::Failure> KeyBindingsFile::read() const {
    // Only when there is no entry at all, not even a dangling link, is the result no dictionary.
    // turnOn then starts from an empty dictionary, and turnOff does nothing.
    if (!anyEntryAt(url_)) return std::optional<DefaultsValue::Dictionary>();
    // Reads through a link to its target. Any failure of the read reports unreadable, not absent,
    // so the file is then left alone.
    const auto bytes = FileSystem::readFile(target(), maxFileBytes);
    if (!bytes) return Failure::unreadable;
    auto value = PropertyList::parse(*bytes);
    // A file that parses but holds something other than a dictionary at its top, such as a bare
    // list, is refused too and so never written over.
    if (!value || !value->asDictionary()) return Failure::unreadable;
    return std::optional<DefaultsValue::Dictionary>(*value->asDictionary());
}

KeyBindingsFile::Result KeyBindingsFile::write(const std::string& xml) const {
    // Both the backup copy and the new contents go to the link's target, so a link at url_ stays a
    // link.
    const auto file = target();
    unsigned mode = 0644;
    // Only an existing file gives the mode and gets backed up. A new file gets 0644 and no backup.
    if (struct stat st{}; ::stat(file.c_str(), &st) == 0) {
        // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
        // bits of st_mode.
        mode = st.st_mode & 07777;
        // Tested with lstat, so any entry at the backup name, even a dangling link, means no new
        // backup is made.
        if (!anyEntryAt(backupPath())) {
            // The backup is made once: a name that exists by now is never replaced.
            const auto bytes = FileSystem::readFile(file, maxFileBytes);
            if (!bytes || !writeOnce(backupPath(), *bytes, mode)) return Failure::fileSystem;
        }
    }
    // Makes the folder when needed, so a user with no KeyBindings folder still gets a file; 0755
    // is the mode for folders made here.
    if (!FileSystem::makeFolders(file.parent_path(), 0755)) return Failure::fileSystem;
    // Passes the old file's permission bits, or 0644 for a new file.
    if (!FileSystem::writeAtomically(file, xml, mode)) return Failure::fileSystem;
    return std::nullopt;
}

void KeyBindingsFile::sweepTemporaryFiles(std::chrono::seconds age) const {
    // Each path is swept at the location its writer uses: the dictionary at the link's target,
    // where write() replaces it, and the list and backup beside their own names.
    for (const auto& path : {target(), addedListPath(), backupPath()}) FileDefaults::sweepTemporaryFiles(path, age);
}

std::vector<std::string> KeyBindingsFile::readAddedList() const {
    // A failed read, a failed parse or a value that is not a list of texts all give an empty list,
    // so turnOff then has nothing to remove.
    const auto bytes = FileSystem::readFile(addedListPath(), maxFileBytes);
    if (!bytes) return {};
    const auto value = PropertyList::parse(*bytes);
    if (!value) return {};
    return value->asTextList().value_or(std::vector<std::string>());
}

bool KeyBindingsFile::isOn() const {
    // On only when each of the eight keys holds exactly the tool's action. An unreadable file, no
    // file, or any of the keys bound to something else, even by the user, reads as off.
    const auto result = read();
    const auto* dict = std::get_if<std::optional<DefaultsValue::Dictionary>>(&result);
    if (!dict || !*dict) return false;
    for (const auto& [key, action] : bindings()) {
        auto it = (*dict)->find(key);
        if (it == (*dict)->end() || !it->second.asText() || *it->second.asText() != action) return false;
    }
    return true;
}

KeyBindingsFile::Result KeyBindingsFile::turnOn() const {
    // Sweeps before reading, so temporary files older than staleTemporaryAge that a killed writer
    // left behind are removed.
    sweepTemporaryFiles(FileDefaults::staleTemporaryAge);
    auto result = read();
    if (auto* failure = std::get_if<Failure>(&result)) return *failure;
    // The failure case has already returned, so only the dictionary alternative remains here. No
    // file means starting from an empty dictionary.
    auto dict = std::get<std::optional<DefaultsValue::Dictionary>>(result).value_or(DefaultsValue::Dictionary());
    std::vector<std::string> selected;
    for (const auto& [key, action] : bindings()) {
        // A key the user already bound, to any action, is left as it is and not recorded as added.
        if (!dict.contains(key)) {
            selected.push_back(key);
            dict.emplace(key, action);
        }
    }
    // If nothing is missing, nothing is written: no file, list or backup is touched.
    if (selected.empty()) return std::nullopt;
    // Encoded first: a dictionary that XML cannot hold exactly changes nothing.
    const auto bindingsXml = PropertyList::toXML(DefaultsValue(dict));
    // Fails when the user's dictionary holds something with no exact XML form, such as a control
    // character in a key. This is reported as a file-system failure before any file changes.
    if (!bindingsXml) return Failure::fileSystem;
    // The list is written before the bindings: a stop between the two writes
    // then leaves a key on the list that is not in the file (which turnOff
    // passes over), never a binding that turnOff would not know as ours.
    const auto formerList = FileSystem::readFile(addedListPath(), maxFileBytes);
    // A set merges the keys added by earlier runs with this run's keys, drops duplicates and
    // orders them.
    std::set<std::string> added;
    for (auto& key : readAddedList()) added.insert(std::move(key));
    added.insert(selected.begin(), selected.end());
    const auto xml = PropertyList::toXML(DefaultsValue::textList(std::vector<std::string>(added.begin(), added.end())));
    // The folders are made here because the list lives beside url_ and its folder may not exist
    // yet. A failure at this point leaves the bindings untouched.
    if (!xml || !FileSystem::makeFolders(url_.parent_path(), 0755) || !FileSystem::writeAtomically(addedListPath(), *xml)) {
        return Failure::fileSystem;
    }
    if (auto failure = write(*bindingsXml)) {
        // Nothing was added after all: the list goes back to what it was.
        if (formerList) {
            // The outcome of the restore is not checked; the failure from the bindings write is
            // what gets returned.
            FileSystem::writeAtomically(addedListPath(), *formerList);
        } else {
            ::unlink(addedListPath().c_str());
        }
        return failure;
    }
    return std::nullopt;
}

KeyBindingsFile::Result KeyBindingsFile::turnOff() const {
    sweepTemporaryFiles(FileDefaults::staleTemporaryAge);
    auto result = read();
    if (auto* failure = std::get_if<Failure>(&result)) return *failure;
    auto found = std::get<std::optional<DefaultsValue::Dictionary>>(result);
    // No file means none of the tool's bindings can be present.
    if (!found) return std::nullopt;
    auto& dict = *found;
    std::vector<std::string> selected;
    // A listed key is selected only if it is one of the eight and still holds the tool's exact
    // action. A key the user has since rebound stays in the file.
    for (const auto& key : readAddedList()) {
        auto binding = bindings().find(key);
        auto it = dict.find(key);
        if (binding != bindings().end() && it != dict.end() && it->second.asText() && *it->second.asText() == binding->second) {
            selected.push_back(key);
        }
    }
    // With nothing to remove, both the file and the list stay as they are.
    if (selected.empty()) return std::nullopt;
    for (const auto& key : selected) dict.erase(key);
    // The file is rewritten while other bindings remain, or when a backup exists. Only with no
    // other bindings and no backup is the file removed. For example, a file that turnOn created
    // from nothing holds only the eight keys and has no backup, so it is unlinked.
    if (!dict.empty() || anyEntryAt(backupPath())) {
        const auto xml = PropertyList::toXML(DefaultsValue(dict));
        if (!xml) return Failure::fileSystem;
        if (auto failure = write(*xml)) return failure;
    } else if (::unlink(url_.c_str()) != 0 && errno != ENOENT) {
        return Failure::fileSystem;
    }
    ::unlink(addedListPath().c_str());
    return std::nullopt;
}
