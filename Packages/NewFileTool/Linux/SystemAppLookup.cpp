/*
 * Answers which installed applications handle a document type. Two fixed tables map bundle and
 * type identifiers to MIME types, and every type is lowercased and folded through an alias table
 * before comparing. The first query builds an Index once. Desktop files are scanned from each data
 * folder's applications directory, most important first, and then every mimeapps.list is read in
 * precedence order. applicationsFor lists explicit associations first and declaring applications
 * after, skipping removals and anything not installed.
 */
#include "NewFileTool/Linux/SystemAppLookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Xdg.h"

namespace fs = std::filesystem;

namespace {
// An unknown identifier gives an empty string, which isInstalled reads as not installed.
const std::map<std::string, std::string>& applicationTypes() {
    static const std::map<std::string, std::string> table{
        {"com.microsoft.Word", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"com.microsoft.Excel", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"com.microsoft.Powerpoint", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    return table;
}

const std::map<std::string, std::string>& typeMimeTypes() {
    static const std::map<std::string, std::string> table{
        {"org.oasis-open.opendocument.text", "application/vnd.oasis.opendocument.text"},
        {"org.oasis-open.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet"},
        {"org.oasis-open.opendocument.presentation", "application/vnd.oasis.opendocument.presentation"},
        {"com.adobe.photoshop-image", "image/vnd.adobe.photoshop"},
        {"org.openxmlformats.wordprocessingml.document",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"org.openxmlformats.spreadsheetml.sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"org.openxmlformats.presentationml.presentation",
         "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"public.png", "image/png"},
        {"public.jpeg", "image/jpeg"},
        {"public.svg-image", "image/svg+xml"},
        {"public.plain-text", "text/plain"},
        {"net.daringfireball.markdown", "text/markdown"},
    };
    return table;
}

// Older names that applications still declare for the same documents.
std::string canonicalMimeType(std::string type) {
    // Lowercasing comes first, so aliases and all later comparisons ignore case. "Image/X-PSD"
    // becomes "image/x-psd", then "image/vnd.adobe.photoshop".
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::map<std::string, std::string> aliases{
        {"image/x-photoshop", "image/vnd.adobe.photoshop"},
        {"image/photoshop", "image/vnd.adobe.photoshop"},
        {"image/psd", "image/vnd.adobe.photoshop"},
        {"image/x-psd", "image/vnd.adobe.photoshop"},
        {"application/photoshop", "image/vnd.adobe.photoshop"},
        {"application/x-photoshop", "image/vnd.adobe.photoshop"},
        {"application/x-vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text"},
        {"application/x-vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet"},
        {"application/x-vnd.oasis.opendocument.presentation", "application/vnd.oasis.opendocument.presentation"},
        {"text/x-markdown", "text/markdown"},
        {"image/pjpeg", "image/jpeg"},
    };
    const auto it = aliases.find(type);
    return it == aliases.end() ? type : it->second;
}

std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(value);
    // Items are trimmed of spaces and tabs, and empty ones are dropped: "text/plain; ;image/png;"
    // gives "text/plain" and "image/png".
    while (std::getline(in, item, ';')) {
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(item.begin());
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// The data folders, most important first.
std::vector<fs::path> dataDirs() {
    // The user's data folder leads, so its desktop files hide system files with the same ID.
    std::vector<fs::path> dirs{FileSystem::dataHome()};
    for (auto& d : Xdg::dataDirs()) dirs.push_back(std::move(d));
    return dirs;
}

bool onPath(const std::string& program) {
    if (program.empty()) return false;
    // A name with a slash is checked as given, a relative one against the working directory.
    // Otherwise each PATH entry is tried, using a fixed list when PATH is unset and skipping empty
    // entries.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream in(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(in, dir, ':')) {
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool isTrue(const std::map<std::string, std::string>& group, const char* key) {
    const auto it = group.find(key);
    // Only the exact value "true" counts; "True" or "1" do not.
    return it != group.end() && it->second == "true";
}
}  // namespace

// Built once by index() and only read afterwards.
struct SystemAppLookup::Index {
    // Installed applications by desktop-file ID, in the order found.
    std::vector<std::string> order;
    // An application is installed exactly when it has an entry here, even one with no MIME types.
    std::map<std::string, std::vector<std::string>> mimeTypesOf;  // id -> canonical MIME types
    // Associations from the mimeapps.list files, in precedence order.
    std::map<std::string, std::vector<std::string>> added;  // MIME type -> ids
    // Filled in the same precedence order, so it holds removals from every list read so far.
    std::map<std::string, std::set<std::string>> removed;   // MIME type -> ids
    bool installed(const std::string& id) const { return mimeTypesOf.count(id) > 0; }

    // The applications of `file` (a desktop-file ID and its path) that are
    // shown and can run, with the MIME types they declare.
    void addApplication(const std::string& file, const fs::path& path);
    // One mimeapps.list, less important than those added before it.
    void addAssociations(const fs::path& list);
};

namespace {
void scanApplications(const fs::path& root, const fs::path& dir, std::set<std::string>& seen,
                      std::vector<std::pair<std::string, fs::path>>& out, int depth) {
    // The depth limit stops the walk on very deep trees or directory link loops.
    if (depth > 8) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A folder that cannot be listed, or an error mid-listing, ends that listing with whatever was
    // read so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Sorting makes the scan order stable. That order becomes the order of declaring applications
    // in applicationsFor.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::error_code sec;
        if (entry.is_directory(sec)) {
            scanApplications(root, entry.path(), seen, out, depth + 1);
        } else if (entry.path().extension() == ".desktop") {
            // The ID is the path below the applications folder with slashes turned to dashes:
            // "kde/org.a.b.desktop" gives "kde-org.a.b.desktop". The ID is claimed before the file
            // is read, so a hidden or invalid user entry masks the system entry with that ID
            // entirely.
            std::string id = entry.path().lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // A desktop-file ID seen in a more important folder hides this one.
            if (seen.insert(id).second) out.emplace_back(id, entry.path());
        }
    }
}

// The mimeapps.list files, most important first: in each folder the current
// desktop's own list comes before the common one.
std::vector<fs::path> associationLists(const std::vector<fs::path>& dataFolders) {
    std::vector<std::string> names;
    // Each name in XDG_CURRENT_DESKTOP, lowercased, gets its own list: "a:B" yields
    // "a-mimeapps.list" and "b-mimeapps.list", then the common list. A name containing '/' is
    // skipped, so it cannot reach another folder.
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP"); desktops && *desktops) {
        std::istringstream in(desktops);
        std::string desktop;
        while (std::getline(in, desktop, ':')) {
            std::transform(desktop.begin(), desktop.end(), desktop.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!desktop.empty() && desktop.find('/') == std::string::npos) names.push_back(desktop + "-mimeapps.list");
        }
    }
    names.push_back("mimeapps.list");
    // Config folders come before data folders. Lists that do not exist are still returned, and
    // addAssociations skips what cannot be read.
    std::vector<fs::path> folders{FileSystem::configHome()};
    for (auto& d : Xdg::configDirs()) folders.push_back(std::move(d));
    for (const auto& d : dataFolders) folders.push_back(d / "applications");
    std::vector<fs::path> lists;
    for (const auto& folder : folders)
        for (const auto& name : names) lists.push_back(folder / name);
    return lists;
}

std::string withoutDesktopSuffix(std::string id) {
    const std::string suffix = ".desktop";
    // The strict > keeps a bare ".desktop" unchanged, while "org.a.b.desktop" becomes "org.a.b".
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
        id.resize(id.size() - suffix.size());
    }
    return id;
}
}  // namespace

void SystemAppLookup::Index::addApplication(const std::string& file, const fs::path& path) {
    const auto groups = DesktopEntry::readKeyFile(path);
    if (!groups) return;
    const auto entry = groups->find("Desktop Entry");
    if (entry == groups->end()) return;
    const auto& keys = entry->second;
    const auto type = keys.find("Type");
    if (type == keys.end() || type->second != "Application" || isTrue(keys, "Hidden")) return;
    // When TryExec is present, it must name a runnable program.
    if (const auto tryExec = keys.find("TryExec"); tryExec != keys.end() && !onPath(tryExec->second)) return;
    std::string id = withoutDesktopSuffix(file);
    std::vector<std::string> types;
    if (const auto mime = keys.find("MimeType"); mime != keys.end()) {
        for (const auto& t : splitList(mime->second)) types.push_back(canonicalMimeType(t));
    }
    // Calls arrive in scan order, so order lists IDs by folder importance, then by sorted path.
    order.push_back(id);
    mimeTypesOf[id] = std::move(types);
}

void SystemAppLookup::Index::addAssociations(const fs::path& list) {
    // A removal hides an association made in a less important file or by a desktop entry.
    const auto groups = DesktopEntry::readKeyFile(list);
    if (!groups) return;
    // Defaults and added associations both land in added, defaults first within a file. A file's
    // default therefore outranks its other additions.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        const auto g = groups->find(group);
        if (g == groups->end()) continue;
        for (const auto& [mime, value] : g->second) {
            const std::string type = canonicalMimeType(mime);
            for (const auto& raw : splitList(value)) {
                const std::string id = withoutDesktopSuffix(raw);
                // Only removals from more important files, read earlier, block here. This file's
                // own removals are read afterwards, so they affect only less important lists and
                // declared types.
                if (!removed[type].count(id)) added[type].push_back(id);
            }
        }
    }
    if (const auto g = groups->find("Removed Associations"); g != groups->end()) {
        for (const auto& [mime, value] : g->second) {
            for (const auto& raw : splitList(value)) removed[canonicalMimeType(mime)].insert(withoutDesktopSuffix(raw));
        }
    }
}

SystemAppLookup::SystemAppLookup() = default;
SystemAppLookup::~SystemAppLookup() = default;

const SystemAppLookup::Index& SystemAppLookup::index() const {
    // Built at the first query and cached for the object's life, so applications installed later
    // are not seen.
    if (index_) return *index_;
    auto index = std::make_unique<Index>();
    const auto folders = dataDirs();
    std::set<std::string> seen;
    std::vector<std::pair<std::string, fs::path>> files;
    // All folders are scanned before any file is read, so seen is complete before addApplication
    // runs.
    for (const auto& dir : folders) scanApplications(dir / "applications", dir / "applications", seen, files, 0);
    for (const auto& [file, path] : files) index->addApplication(file, path);
    // Associations are read after applications, most important list first, which is the order
    // addAssociations relies on for removals.
    for (const auto& list : associationLists(folders)) index->addAssociations(list);
    index_ = std::move(index);
    return *index_;
}

std::string SystemAppLookup::mimeTypeForApplication(const std::string& bundleIdentifier) {
    const auto it = applicationTypes().find(bundleIdentifier);
    return it == applicationTypes().end() ? std::string() : it->second;
}

std::string SystemAppLookup::mimeTypeForType(const std::string& typeIdentifier) {
    const auto it = typeMimeTypes().find(typeIdentifier);
    return it == typeMimeTypes().end() ? std::string() : it->second;
}

std::vector<std::string> SystemAppLookup::applicationsFor(const std::string& mimeType) const {
    const Index& idx = index();
    const std::string type = canonicalMimeType(mimeType);
    const auto removed = idx.removed.find(type);
    // A removal hides applications that only declare the type. IDs already in added were filtered
    // while the lists were read.
    const auto isRemoved = [&](const std::string& id) { return removed != idx.removed.end() && removed->second.count(id); };
    std::vector<std::string> out;
    const auto add = [&](const std::string& id) {
        // IDs that are not installed are skipped, and a duplicate keeps its first place.
        if (idx.installed(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    };
    // Example: a list names app a for the type, and the scan found b, then a, declaring it. The
    // result is a, b; removing b leaves a.
    if (const auto added = idx.added.find(type); added != idx.added.end()) {
        for (const auto& id : added->second) add(id);
    }
    for (const auto& id : idx.order) {
        const auto& types = idx.mimeTypesOf.at(id);
        if (!isRemoved(id) && std::find(types.begin(), types.end(), type) != types.end()) add(id);
    }
    return out;
}

bool SystemAppLookup::isInstalled(const std::string& bundleIdentifier) const {
    const std::string mime = mimeTypeForApplication(bundleIdentifier);
    // Any installed handler of the mapped MIME type counts, not only the named application itself.
    return !mime.empty() && !applicationsFor(mime).empty();
}

std::vector<std::string> SystemAppLookup::editors(const std::string& typeIdentifier) const {
    const std::string mime = mimeTypeForType(typeIdentifier);
    // An unknown type identifier returns no editors without building the index.
    if (mime.empty()) return {};
    return applicationsFor(mime);
}
