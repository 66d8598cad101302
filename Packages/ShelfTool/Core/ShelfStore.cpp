#include "ShelfTool/Core/ShelfStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/Utf8.h"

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

// Whether the store file holds no item, judged from its first bytes: no file,
// "[]" with any blanks, or no array at all (which reading sets aside).
bool looksEmpty(const fs::path& storage) {
    FileSystem::UniqueFd fd(::open(storage.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return true;
    char head[64];
    const auto n = ::read(fd.get(), head, sizeof head);
    const std::string_view text(head, n > 0 ? std::size_t(n) : 0);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '[') return true;
    const auto next = text.find_first_not_of(" \t\r\n", first + 1);
    return next != std::string_view::npos && text[next] == ']';
}
}  // namespace

fs::path ShelfStore::defaultStorage() {
    return FileSystem::dataHome() / "Pellomar Kit" / "Shelf.json";
}

// What writes the store file, on the writer's thread or the caller's. One
// write at a time: `writing` is held for the whole of one, and the list it
// writes is taken only once it holds it, so a later write never loses to an
// earlier one.
struct ShelfStore::Writes {
    explicit Writes(Path path) : storage(std::move(path)) {}

    const Path storage;
    std::mutex writing;
    FileSystem::UniqueFd folderLock;  // under `writing`
    std::mutex mutex;                 // for the three below
    std::optional<std::vector<ShelfItem>> waiting;
    bool handedOver = false;  // a task for the writer is queued and has not taken `waiting` yet
    bool lastSaved = true;
    Log log{LogCategory::shelf};

    // Takes the lock on the store's folder when the folder exists and no other store holds it. Under `writing`.
    bool holdFolder() {
        if (folderLock) return true;
        FileSystem::UniqueFd fd(::open(storage.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
        folderLock = std::move(fd);
        // Every writer of this folder holds the lock while its temporary file
        // exists, so the ones left now were written by a store that is gone.
        FileDefaults::sweepTemporaryFiles(storage, std::chrono::seconds(0));
        return true;
    }

    // Under `writing`.
    void write(const std::vector<ShelfItem>& items) {
        bool saved = false;
        fs::path failed;
        if (!FileSystem::makeFolders(storage.parent_path(), 0700, &failed)) {
            log.error("Shelf not saved: %s", std::strerror(errno));
        } else {
            holdFolder();
            saved = FileSystem::writeAtomically(storage, ShelfCodec::encode(items), 0600);
            if (!saved) log.error("Shelf not saved: %s", std::strerror(errno));
        }
        std::lock_guard lock(mutex);
        lastSaved = saved;
    }

    // Writes the list waiting, if any; `byTask` when the writer's task calls it.
    void writeWaiting(bool byTask) {
        std::lock_guard hold(writing);
        std::optional<std::vector<ShelfItem>> items;
        {
            std::lock_guard lock(mutex);
            if (byTask) handedOver = false;
            items.swap(waiting);
        }
        if (items) write(*items);
    }
};

ShelfStore::ShelfStore(Path storage, Bookmarks& bookmarks, const Clock& clock, std::optional<Path> trashFolder,
                       BackgroundRunner* writer)
    : storage_(std::move(storage)),
      bookmarks_(bookmarks),
      clock_(clock),
      trash_(standardised(trashFolder ? *trashFolder : FileSystem::dataHome() / "Trash")),
      writer_(writer),
      writes_(std::make_shared<Writes>(storage_)) {}

ShelfStore::~ShelfStore() {
    flush();
    // A task of the writer's may still hold the writes: the folder is let go now all the same.
    std::lock_guard hold(writes_->writing);
    writes_->folderLock.reset();
}

bool ShelfStore::flush() {
    writes_->writeWaiting(false);
    std::lock_guard lock(writes_->mutex);
    return writes_->lastSaved;
}

const std::vector<ShelfItem>& ShelfStore::items() const {
    load();
    return items_;
}

bool ShelfStore::isEmpty() const {
    if (loaded_) return items_.empty();
    if (!answeredEmpty_) answeredEmpty_ = looksEmpty(storage_);
    return *answeredEmpty_;
}

bool ShelfStore::canSave() const {
    load();
    return canSave_;
}

fs::path ShelfStore::standardised(const Path& path) {
    auto normal = path.lexically_normal();
    auto text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

namespace {
// Unicode's white space: the ASCII blanks and line ends, and the others such as
// the no-break space (U+00A0), the line separator (U+2028) and the ideographic
// space (U+3000).
bool isWhiteSpace(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}
}  // namespace

bool ShelfStore::isBlank(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8::sequenceAt(text, i);
        if (length == 0) return false;
        // The code point: the lead byte's payload bits, then six bits from each continuation byte.
        std::uint32_t c = static_cast<unsigned char>(text[i]) & (length == 1 ? 0x7f : 0x3f >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        if (!isWhiteSpace(c)) return false;
        i += length;
    }
    return true;
}

void ShelfStore::load() const {
    if (loaded_) return;
    loaded_ = true;
    {
        std::lock_guard hold(writes_->writing);
        writes_->holdFolder();
    }
    if (isPresentEntry(storage_)) {
        const auto data = FileSystem::readFile(storage_, maxStoreBytes);
        auto decoded = data ? ShelfCodec::decode(*data) : std::nullopt;
        if (decoded) {
            items_ = std::move(*decoded);
        } else {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
            const auto aside =
                storage_.parent_path() / (storage_.stem().string() + ".unreadable-" + std::to_string(seconds) + ".json");
            if (FileSystem::renameNoReplace(storage_, aside)) {
                log_.error("Shelf storage unreadable, set aside as %s, starting empty", aside.filename().string());
            } else {
                canSave_ = false;
                log_.error("Shelf storage unreadable and not set aside, the shelf will not be saved");
            }
        }
    }
    if (answeredEmpty_ && *answeredEmpty_ != items_.empty()) changed.emit();
}

void ShelfStore::save() {
    if (!canSave_) return;
    if (!writer_) {
        std::lock_guard hold(writes_->writing);
        writes_->write(items_);
        return;
    }
    bool handOver = false;
    {
        std::lock_guard lock(writes_->mutex);
        writes_->waiting = items_;
        handOver = !std::exchange(writes_->handedOver, true);
    }
    if (handOver) writer_->run([writes = writes_] { writes->writeWaiting(true); });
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

std::set<fs::path> ShelfStore::presentFiles() const {
    std::set<Path> present;
    for (const auto& item : items_) {
        if (const auto url = resolvedPath(item)) present.insert(standardised(*url));
    }
    return present;
}

bool ShelfStore::addFile(const Path& file, const std::set<Path>& present) {
    if (present.count(standardised(file))) return false;
    auto bookmark = bookmarks_.make(file);
    if (!bookmark) {
        log_.error("No bookmark for a dropped file");
        return false;
    }
    append(ShelfItem::File{std::move(*bookmark), lastComponent(file)});
    return true;
}

void ShelfStore::addFiles(const std::vector<Path>& files) {
    load();
    // The files already here, resolved once for the whole call: a file given twice is added twice.
    const auto present = presentFiles();
    bool added = false;
    for (const auto& file : files) added = addFile(file, present) || added;
    save();
    // The file is written even when nothing was added; views only need to hear of real changes.
    if (added) changed.emit();
}

void ShelfStore::addEach(const std::vector<Path>& files, const std::vector<std::string>& links) {
    load();
    auto present = presentFiles();
    bool added = false;
    for (const auto& file : files) {
        if (!addFile(file, present)) continue;
        added = true;
        if (const auto url = resolvedPath(items_.back())) present.insert(standardised(*url));
    }
    for (const auto& url : links) {
        append(ShelfItem::Link{url});
        added = true;
    }
    if (files.empty() && !added) return;
    save();
    if (added) changed.emit();
}

void ShelfStore::addText(const std::string& text) {
    if (isBlank(text)) return;
    load();
    append(ShelfItem::Text{text});
    save();
    changed.emit();
}

void ShelfStore::addLink(const std::string& url) {
    load();
    append(ShelfItem::Link{url});
    save();
    changed.emit();
}

void ShelfStore::remove(const std::set<std::string>& ids) {
    load();
    const auto before = items_.size();
    std::vector<Bookmarks::Bytes> gone;
    std::erase_if(items_, [&](const ShelfItem& item) {
        if (ids.count(item.id) == 0) return false;
        if (const auto* file = item.file()) gone.push_back(file->bookmark);
        return true;
    });
    if (!gone.empty()) {
        // A file parked twice is still followed for the item that stays.
        std::set<Bookmarks::Bytes> kept;
        for (const auto& item : items_) {
            if (const auto* file = item.file()) kept.insert(file->bookmark);
        }
        for (const auto& bookmark : gone) {
            if (kept.insert(bookmark).second) bookmarks_.release(bookmark);
        }
    }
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

std::optional<fs::path> ShelfStore::resolvedPath(const ShelfItem& item) const {
    const auto* file = item.file();
    if (!file) return std::nullopt;
    const auto resolved = bookmarks_.resolve(file->bookmark);
    if (!resolved || !existsNow(resolved->path) || isInTrash(resolved->path)) return std::nullopt;
    return resolved->path;
}

bool ShelfStore::isMissing(const ShelfItem& item) const {
    return item.file() && !resolvedPath(item);
}

void ShelfStore::refreshBookmarks() {
    load();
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
