#include "NewFileTool/Linux/SystemAppLookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
// Desktop entries and association lists are small; anything larger is ignored.
constexpr std::size_t maxEntryBytes = 256 * 1024;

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
    while (std::getline(in, item, ';')) {
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.erase(item.begin());
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// The groups of a key file (desktop entry or mimeapps.list): group -> key -> value.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

KeyFile readKeyFile(const fs::path& path) {
    KeyFile groups;
    const auto text = FileSystem::readFile(path, maxEntryBytes);
    if (!text) return groups;
    std::istringstream in(*text);
    std::string line, group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            const auto end = line.find(']');
            group = end == std::string::npos ? std::string() : line.substr(1, end - 1);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || group.empty()) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        groups[group].emplace(key, value);  // the first occurrence of a key counts
    }
    return groups;
}

std::vector<fs::path> dirsFromEnv(const char* name, const std::vector<fs::path>& fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    std::vector<fs::path> out;
    std::string item;
    std::istringstream in(value);
    while (std::getline(in, item, ':')) {
        if (!item.empty() && item[0] == '/') out.emplace_back(item);
    }
    return out.empty() ? fallback : out;
}

// The data folders, most important first.
std::vector<fs::path> dataDirs() {
    std::vector<fs::path> dirs{FileSystem::dataHome()};
    for (auto& d : dirsFromEnv("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"})) dirs.push_back(d);
    return dirs;
}

bool onPath(const std::string& program) {
    if (program.empty()) return false;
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
    return it != group.end() && it->second == "true";
}
}  // namespace

struct SystemAppLookup::Index {
    // Installed applications by desktop-file ID, in the order found.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> mimeTypesOf;  // id -> canonical MIME types
    // Associations from the mimeapps.list files, in precedence order.
    std::map<std::string, std::vector<std::string>> added;  // MIME type -> ids
    std::map<std::string, std::set<std::string>> removed;   // MIME type -> ids
    bool installed(const std::string& id) const { return mimeTypesOf.count(id) > 0; }
};

namespace {
void scanApplications(const fs::path& root, const fs::path& dir, std::set<std::string>& seen,
                      std::vector<std::pair<std::string, fs::path>>& out, int depth) {
    if (depth > 8) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::error_code sec;
        if (entry.is_directory(sec)) {
            scanApplications(root, entry.path(), seen, out, depth + 1);
        } else if (entry.path().extension() == ".desktop") {
            std::string id = entry.path().lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // A desktop-file ID seen in a more important folder hides this one.
            if (seen.insert(id).second) out.emplace_back(id, entry.path());
        }
    }
}
}  // namespace

SystemAppLookup::SystemAppLookup() = default;
SystemAppLookup::~SystemAppLookup() = default;

const SystemAppLookup::Index& SystemAppLookup::index() const {
    if (index_) return *index_;
    auto index = std::make_unique<Index>();

    std::set<std::string> seen;
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& dir : dataDirs()) scanApplications(dir / "applications", dir / "applications", seen, files, 0);
    for (const auto& [file, path] : files) {
        const auto groups = readKeyFile(path);
        const auto entry = groups.find("Desktop Entry");
        if (entry == groups.end()) continue;
        const auto& keys = entry->second;
        const auto type = keys.find("Type");
        if (type == keys.end() || type->second != "Application" || isTrue(keys, "Hidden")) continue;
        if (const auto tryExec = keys.find("TryExec"); tryExec != keys.end() && !onPath(tryExec->second)) continue;
        std::string id = file.substr(0, file.size() - std::string(".desktop").size());
        std::vector<std::string> types;
        if (const auto mime = keys.find("MimeType"); mime != keys.end()) {
            for (const auto& t : splitList(mime->second)) types.push_back(canonicalMimeType(t));
        }
        index->order.push_back(id);
        index->mimeTypesOf[id] = std::move(types);
    }

    // mimeapps.list files, most important first; a removal hides an
    // association made in a less important file or by a desktop entry.
    std::vector<fs::path> lists;
    const auto configHome = FileSystem::configHome();
    // In each folder the current desktop's own list comes before the common one.
    std::vector<std::string> names;
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP"); desktops && *desktops) {
        std::istringstream in(desktops);
        std::string desktop;
        while (std::getline(in, desktop, ':')) {
            std::transform(desktop.begin(), desktop.end(), desktop.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!desktop.empty() && desktop.find('/') == std::string::npos) names.push_back(desktop + "-mimeapps.list");
        }
    }
    names.push_back("mimeapps.list");
    const auto addLists = [&](const fs::path& folder) {
        for (const auto& name : names) lists.push_back(folder / name);
    };
    addLists(configHome);
    for (const auto& d : dirsFromEnv("XDG_CONFIG_DIRS", {"/etc/xdg"})) addLists(d);
    for (const auto& d : dataDirs()) addLists(d / "applications");
    const auto strip = [](std::string id) {
        const std::string suffix = ".desktop";
        if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) {
            id.resize(id.size() - suffix.size());
        }
        return id;
    };
    for (const auto& list : lists) {
        const auto groups = readKeyFile(list);
        for (const char* group : {"Default Applications", "Added Associations"}) {
            const auto g = groups.find(group);
            if (g == groups.end()) continue;
            for (const auto& [mime, value] : g->second) {
                const std::string type = canonicalMimeType(mime);
                for (const auto& raw : splitList(value)) {
                    const std::string id = strip(raw);
                    if (!index->removed[type].count(id)) index->added[type].push_back(id);
                }
            }
        }
        if (const auto g = groups.find("Removed Associations"); g != groups.end()) {
            for (const auto& [mime, value] : g->second) {
                for (const auto& raw : splitList(value)) index->removed[canonicalMimeType(mime)].insert(strip(raw));
            }
        }
    }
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
    const auto isRemoved = [&](const std::string& id) { return removed != idx.removed.end() && removed->second.count(id); };
    std::vector<std::string> out;
    const auto add = [&](const std::string& id) {
        if (idx.installed(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    };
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
    return !mime.empty() && !applicationsFor(mime).empty();
}

std::vector<std::string> SystemAppLookup::editors(const std::string& typeIdentifier) const {
    const std::string mime = mimeTypeForType(typeIdentifier);
    if (mime.empty()) return {};
    return applicationsFor(mime);
}
