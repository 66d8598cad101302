#include "ShelfTool/Core/ShelfStore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
// A store file larger than this is not a shelf anyone made: unreadable.
constexpr std::size_t maxStoreBytes = 32 * 1024 * 1024;

bool existsNow(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool isPresentEntry(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string lastComponent(const fs::path& path) {
    return ShelfStore::standardised(path).filename().string();
}
}  // namespace

fs::path ShelfStore::defaultStorage() {
    return FileSystem::dataHome() / "Pellomar Kit" / "Shelf.json";
}

ShelfStore::ShelfStore(Path storage, Bookmarks& bookmarks, const Clock& clock, std::optional<Path> trashFolder)
    : storage_(std::move(storage)),
      bookmarks_(bookmarks),
      clock_(clock),
      trash_(standardised(trashFolder ? *trashFolder : FileSystem::dataHome() / "Trash")) {
    load();
}

fs::path ShelfStore::standardised(const Path& path) {
    auto normal = path.lexically_normal();
    auto text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool ShelfStore::isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void ShelfStore::load() {
    if (!isPresentEntry(storage_)) return;
    const auto data = FileSystem::readFile(storage_, maxStoreBytes);
    if (data) {
        if (auto decoded = ShelfCodec::decode(*data)) {
            items_ = std::move(*decoded);
            return;
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    const auto aside = storage_.parent_path() / (storage_.stem().string() + ".unreadable-" + std::to_string(seconds) + ".json");
    if (FileSystem::renameNoReplace(storage_, aside)) {
        log_.error("Shelf storage unreadable, set aside as %{public}s, starting empty", aside.filename().string());
    } else {
        canSave_ = false;
        log_.error("Shelf storage unreadable and not set aside, the shelf will not be saved");
    }
}

void ShelfStore::save() {
    if (!canSave_) return;
    fs::path failed;
    if (!FileSystem::makeFolders(storage_.parent_path(), 0700, &failed) ||
        !FileSystem::writeAtomically(storage_, ShelfCodec::encode(items_), 0600)) {
        log_.error("Shelf not saved: %{public}s", std::strerror(errno));
    }
}

void ShelfStore::append(ShelfItem::Content content) {
    items_.push_back(ShelfItem{FileSystem::randomUUID(), std::move(content)});
}

bool ShelfStore::add(const Drop& drop) {
    if (!drop.filePaths.empty()) {
        std::vector<Path> files(drop.filePaths.begin(), drop.filePaths.end());
        addFiles(files);
        return true;
    }
    if (!drop.urls.empty()) {
        for (const auto& url : drop.urls) addLink(url);
        return true;
    }
    if (!isBlank(drop.text)) {
        addText(drop.text);
        return true;
    }
    return false;
}

void ShelfStore::addFiles(const std::vector<Path>& files) {
    std::set<Path> present;
    for (const auto& item : items_) {
        if (const auto url = resolvedURL(item)) present.insert(standardised(*url));
    }
    bool added = false;
    for (const auto& file : files) {
        if (present.count(standardised(file))) continue;
        auto bookmark = bookmarks_.make(file);
        if (!bookmark) {
            log_.error("No bookmark for a dropped file");
            continue;
        }
        append(ShelfItem::File{std::move(*bookmark), lastComponent(file)});
        added = true;
    }
    save();
    // The file is written even when nothing was added; views only need to hear of real changes.
    if (added) changed.emit();
}

void ShelfStore::addText(const std::string& text) {
    if (isBlank(text)) return;
    append(ShelfItem::Text{text});
    save();
    changed.emit();
}

void ShelfStore::addLink(const std::string& url) {
    append(ShelfItem::Link{url});
    save();
    changed.emit();
}

void ShelfStore::remove(const std::set<std::string>& ids) {
    const auto before = items_.size();
    std::erase_if(items_, [&](const ShelfItem& item) { return ids.count(item.id) > 0; });
    save();
    if (items_.size() != before) changed.emit();
}

bool ShelfStore::isInTrash(const Path& path) const {
    const auto normal = standardised(path);
    for (const auto& part : normal) {
        const auto name = part.string();
        if (name == ".Trash" || name.rfind(".Trash-", 0) == 0) return true;
    }
    const auto relative = normal.lexically_relative(trash_);
    return !relative.empty() && *relative.begin() != "..";
}

std::optional<fs::path> ShelfStore::resolvedURL(const ShelfItem& item) const {
    const auto* file = item.file();
    if (!file) return std::nullopt;
    const auto resolved = bookmarks_.resolve(file->bookmark);
    if (!resolved || !existsNow(resolved->path) || isInTrash(resolved->path)) return std::nullopt;
    return resolved->path;
}

bool ShelfStore::isMissing(const ShelfItem& item) const {
    return item.file() && !resolvedURL(item);
}

void ShelfStore::refreshBookmarks() {
    bool renewed = false;
    for (auto& item : items_) {
        const auto* file = item.file();
        if (!file) continue;
        const auto resolved = bookmarks_.resolve(file->bookmark);
        if (!resolved || !resolved->isStale) continue;
        auto bookmark = bookmarks_.make(resolved->path);
        if (!bookmark) continue;
        item.content = ShelfItem::File{std::move(*bookmark), lastComponent(resolved->path)};
        renewed = true;
    }
    if (!renewed) return;
    save();
    changed.emit();
}

namespace ShelfText {
std::string localized(const char* english) {
    return Bundle::module("ShelfTool").localized(english);
}

std::string fillNumber(const std::string& format, long long number) {
    const auto at = format.find("%lld");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + std::to_string(number) + format.substr(at + 4);
}

std::string count(long long items) {
    if (items == 1) return localized("1 item");
    return fillNumber(localized("%lld items"), items);
}

std::string countOrEmpty(long long items) {
    return items == 0 ? localized("Empty") : count(items);
}
}  // namespace ShelfText
