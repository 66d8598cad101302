#include "ShelfTool/Core/ShelfStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/SuiteLock.h"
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

namespace {
// A store file up to this size is read on the caller's thread: it decodes
// within a small part of a frame.
constexpr std::size_t smallStoreBytes = 64 * 1024;
// How long a write waits for another process's lock on the store's folder.
constexpr auto folderLockWait = std::chrono::milliseconds(2000);

// What tells one version of the store file from another.
using FileSystem::FileStamp;

std::size_t keyHash(const std::string& key) {
    return std::hash<std::string>{}(key);
}

// Indexes a file item under each key of its bookmark (or among the unkeyed).
void indexInto(const Bookmarks& bookmarks, const ShelfItem& item, std::unordered_multimap<std::size_t, std::string>& byKey,
               std::set<std::string>& unkeyed) {
    const auto* file = item.file();
    if (!file) return;
    const auto keys = bookmarks.keys(file->bookmark);
    if (!keys) {
        unkeyed.insert(item.id);
        return;
    }
    for (const auto& key : *keys) byKey.emplace(keyHash(key), item.id);
}
}  // namespace

struct ShelfStore::Indexed {
    std::vector<ShelfItem> items;
    std::vector<std::size_t> idHashes;  // of the items' ids, in the same order
    std::unordered_multimap<std::size_t, std::string> byKey;
    std::set<std::string> unkeyed;

    Indexed() = default;
    Indexed(std::vector<ShelfItem> list, const Bookmarks& bookmarks) : items(std::move(list)) {
        idHashes.reserve(items.size());
        for (const auto& item : items) {
            idHashes.push_back(idHash(item.id));
            indexInto(bookmarks, item, byKey, unkeyed);
        }
    }
};

struct ShelfStore::Change {
    enum class Kind {
        none,     // nothing changed, yet the list is written
        append,   // `items` come at the end
        remove,   // the items with the `ids` leave
        replace,  // the item at each of `at` becomes the one of `items` there (renewed bookmarks)
    };
    Kind kind = Kind::none;
    std::vector<ShelfItem> items;
    std::set<std::string> ids;
    std::vector<std::size_t> at;

    // Kept: it is replayed again on the file another process wrote.
    void applyTo(std::vector<ShelfItem>& list) const {
        switch (kind) {
            case Kind::none:
                break;
            case Kind::append:
                list.insert(list.end(), items.begin(), items.end());
                break;
            case Kind::remove:
                std::erase_if(list, [&](const ShelfItem& item) { return ids.count(item.id) > 0; });
                break;
            case Kind::replace:
                for (std::size_t k = 0; k < at.size(); ++k) {
                    // In a list merged with another process's the item may have moved.
                    auto it =
                        at[k] < list.size() && list[at[k]].id == items[k].id
                            ? list.begin() + std::ptrdiff_t(at[k])
                            : std::find_if(list.begin(), list.end(), [&](const ShelfItem& i) { return i.id == items[k].id; });
                    if (it != list.end()) *it = items[k];
                }
                break;
        }
    }
};

// What reads and writes the store file, on the writer's thread or the
// caller's. One at a time: `writing` is held for the whole of one, from
// taking the changes that wait to the file's rename, so a later write never
// loses to an earlier one.
struct ShelfStore::Writes {
    // Hands a list merged with another process's file, and the number of changes replayed on it, to the store.
    using Merged = std::function<void(Indexed, std::uint64_t replayed)>;

    Writes(Path path, WriteFile file, const Bookmarks& marks)
        : storage(std::move(path)), writeFile(std::move(file)), bookmarks(marks) {}

    const Path storage;
    const WriteFile writeFile;
    const Bookmarks& bookmarks;  // used only while the store lives (`closed` is false)
    Merged merged;               // set before the store hands out work
    std::mutex writing;
    // Under `writing`:
    bool read = false;                // the file has been read
    bool closed = false;              // the store is gone: nothing is read any more
    std::optional<Indexed> readList;  // read, not yet taken by the store
    bool readCanSave = true;          // what reading found (false: unreadable, not set aside)
    std::vector<ShelfItem> list;      // the list as the writer has it
    std::vector<Change> unwritten;    // replayed on `list` but not yet in the file
    std::optional<FileStamp> stamp;   // of the file as last read or written
    std::uint64_t replayed = 0;       // the changes replayed on `list`
    std::mutex mutex;                 // for the five below
    std::vector<Change> changes;      // handed over, not yet replayed on `list`
    bool due = false;                 // `list` is to be written once the changes are replayed
    bool handedOver = false;          // a task for the writer is queued and has not taken the changes yet
    bool lastSaved = true;
    bool mergedUnseen = false;  // a merged list the store has not taken yet
    Log log{LogCategory::shelf};

    // Moves an unreadable file aside; false when that failed. Under `writing`.
    bool setAside(long long seconds) {
        const auto aside = storage.parent_path() / (storage.stem().string() + ".unreadable-" + std::to_string(seconds) + ".json");
        if (FileSystem::renameNoReplace(storage, aside)) {
            log.error("Shelf storage unreadable, set aside as %s, starting empty", aside.filename().string());
            return true;
        }
        log.error("Shelf storage unreadable and not set aside, the shelf will not be saved");
        return false;
    }

    // Reads the file, once; `seconds` names a file set aside. `lockWait`: how
    // long to wait for the folder's lock, under which stranded temporary files
    // are removed.
    void load(long long seconds, std::chrono::milliseconds lockWait) {
        std::lock_guard hold(writing);
        if (read || closed) return;
        read = true;
        std::vector<ShelfItem> items;
        {
            const SuiteLock lock(storage.parent_path(), lockWait);
            // Every writer holds the lock while its temporary file exists, so
            // the ones found under it were left by a writer that is gone.
            if (lock.held()) FileDefaults::sweepTemporaryFiles(storage, std::chrono::seconds(0));
            stamp = FileSystem::stampOf(storage);
            if (isPresentEntry(storage)) {
                const auto data = FileSystem::readFile(storage, maxStoreBytes);
                auto decoded = data ? ShelfCodec::decode(*data) : std::nullopt;
                if (decoded) {
                    items = std::move(*decoded);
                } else {
                    readCanSave = setAside(seconds);
                    stamp = FileSystem::stampOf(storage);
                }
            }
        }
        list = items;
        readList.emplace(std::move(items), bookmarks);
    }

    // Under `writing`: the file as another process left it, with this store's unwritten changes on it.
    bool mergeWithFile() {
        const auto now = FileSystem::stampOf(storage);
        if (now == stamp || !now) return false;
        const auto data = FileSystem::readFile(storage, maxStoreBytes);
        auto decoded = data ? ShelfCodec::decode(*data) : std::nullopt;
        if (!decoded) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            setAside(seconds);
            return false;
        }
        list = std::move(*decoded);
        for (const auto& change : unwritten) change.applyTo(list);
        return true;
    }

    // Under `writing`.
    void write() {
        bool saved = false;
        bool merged = false;
        if (!FileSystem::makeFolders(storage.parent_path(), 0700)) {
            log.error("Shelf not saved: %s", std::strerror(errno));
        } else if (const SuiteLock lock(storage.parent_path(), folderLockWait); !lock.held()) {
            log.error("Shelf not saved: the shelf's folder stays locked by another process (%s)", lock.error());
        } else {
            merged = mergeWithFile();
            saved = writeFile(storage, ShelfCodec::encode(list));
            if (saved) {
                unwritten.clear();
                stamp = FileSystem::stampOf(storage);
            } else {
                log.error("Shelf not saved: %s", std::strerror(errno));
            }
        }
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            lastSaved = saved;
            if (merged) mergedUnseen = true;
            tell = mergedUnseen && this->merged && !closed;
        }
        // Until the store takes a merged list, each write hands it the latest.
        if (tell) this->merged(Indexed(list, bookmarks), replayed);
    }

    // Replays the changes waiting and writes the list when it is due; `byTask` when the writer's task calls it.
    void writeWaiting(bool byTask) {
        std::lock_guard hold(writing);
        std::vector<Change> taken;
        bool write = false;
        {
            std::lock_guard lock(mutex);
            if (byTask) handedOver = false;
            taken.swap(changes);
            write = std::exchange(due, false);
        }
        replayed += taken.size();
        for (auto& change : taken) {
            change.applyTo(list);
            unwritten.push_back(std::move(change));
        }
        if (write) this->write();
    }
};

ShelfStore::ShelfStore(Path storage, Bookmarks& bookmarks, const Clock& clock, std::optional<Path> trashFolder,
                       BackgroundRunner* writer, Scheduler* scheduler, WriteFile writeFile)
    : storage_(std::move(storage)),
      bookmarks_(bookmarks),
      clock_(clock),
      trash_(standardised(trashFolder ? *trashFolder : FileSystem::dataHome() / "Trash")),
      writer_(writer),
      scheduler_(scheduler),
      writes_(std::make_shared<Writes>(
          storage_,
          writeFile
              ? std::move(writeFile)
              : [](const Path& path, const std::string& content) { return FileSystem::writeAtomically(path, content, 0600); },
          bookmarks)) {
    if (scheduler_) {
        writes_->merged = [scheduler = scheduler_, alive = std::weak_ptr<bool>(alive_), this](Indexed shelf,
                                                                                              std::uint64_t replayed) {
            auto list = std::make_shared<Indexed>(std::move(shelf));
            scheduler->post([alive, this, list, replayed] {
                if (alive.lock()) adoptMerged(std::move(*list), replayed);
            });
        };
    }
}

ShelfStore::~ShelfStore() {
    flush();
    // A task of the writer's may still hold the writes: from now on it reads nothing and tells no one.
    std::lock_guard hold(writes_->writing);
    writes_->closed = true;
}

bool ShelfStore::flush() {
    // Changes made while the file is read wait for the list: it is read here and now.
    if (!waiting_.empty()) load();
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

void ShelfStore::loadInBackground() const {
    if (loaded_ || loading_) return;
    if (!writer_ || !scheduler_) return load();
    {
        struct stat st {};
        if (::lstat(storage_.c_str(), &st) != 0 || std::size_t(st.st_size) <= smallStoreBytes) return load();
    }
    loading_ = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    writer_->run([writes = writes_, seconds, scheduler = scheduler_, alive = std::weak_ptr<bool>(alive_), this] {
        writes->load(seconds, folderLockWait);
        scheduler->post([alive, this] {
            if (alive.lock()) load();
        });
    });
}

void ShelfStore::load() const {
    if (loaded_) return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    // Done already when the writer read it. Here the caller waits for no other process's lock.
    writes_->load(seconds, std::chrono::milliseconds(0));
    Indexed shelf;
    {
        std::lock_guard hold(writes_->writing);
        if (writes_->readList) shelf = std::move(*std::exchange(writes_->readList, std::nullopt));
        canSave_ = writes_->readCanSave;
    }
    adopt(std::move(shelf));
    loaded_ = true;
    const bool wasLoading = std::exchange(loading_, false);
    // The changes made meanwhile, on the list as read.
    for (auto& change : std::exchange(waiting_, {})) change();
    if (wasLoading || (answeredEmpty_ && *answeredEmpty_ != items_.empty())) changed.emit();
}

void ShelfStore::adopt(Indexed&& shelf) const {
    items_ = std::move(shelf.items);
    idHashes_ = std::move(shelf.idHashes);
    byKey_ = std::move(shelf.byKey);
    unkeyed_ = std::move(shelf.unkeyed);
}

void ShelfStore::adoptMerged(Indexed&& shelf, std::uint64_t replayed) {
    // A change of this store's is on its way to the writer: the next write hands over a list with it.
    if (!loaded_ || replayed != handedOver_) return;
    {
        std::lock_guard lock(writes_->mutex);
        writes_->mergedUnseen = false;
    }
    adopt(std::move(shelf));
    changed.emit();
}

bool ShelfStore::deferred(std::function<void()> change) {
    loadInBackground();
    if (loaded_) return false;
    waiting_.push_back(std::move(change));
    return true;
}

void ShelfStore::save(Change change) {
    if (!canSave_) return;
    bool handOver = false;
    {
        std::lock_guard lock(writes_->mutex);
        if (change.kind != Change::Kind::none) {
            writes_->changes.push_back(std::move(change));
            ++handedOver_;
        }
        writes_->due = true;
        handOver = writer_ && !std::exchange(writes_->handedOver, true);
    }
    if (!writer_) return writes_->writeWaiting(false);
    if (handOver) writer_->run([writes = writes_] { writes->writeWaiting(true); });
}

void ShelfStore::append(ShelfItem::Content content) {
    items_.push_back(ShelfItem{FileSystem::randomUUID(), std::move(content)});
    idHashes_.push_back(idHash(items_.back().id));
}

std::size_t ShelfStore::idHash(const std::string& id) {
    return std::hash<std::string>{}(id);
}

void ShelfStore::index(const ShelfItem& item) const {
    indexInto(bookmarks_, item, byKey_, unkeyed_);
}

void ShelfStore::unindex(const ShelfItem& item) {
    const auto* file = item.file();
    if (!file) return;
    const auto keys = bookmarks_.keys(file->bookmark);
    if (!keys) {
        unkeyed_.erase(item.id);
        return;
    }
    for (const auto& key : *keys) {
        auto [at, end] = byKey_.equal_range(keyHash(key));
        for (; at != end; ++at) {
            if (at->second == item.id) {
                byKey_.erase(at);
                break;
            }
        }
    }
}

std::optional<std::set<std::string>> ShelfStore::filedUnder(const std::optional<Bookmarks::Keys>& keys) const {
    if (!keys) return std::nullopt;
    std::set<std::string> ids = unkeyed_;
    for (const auto& key : *keys) {
        const auto [from, to] = byKey_.equal_range(keyHash(key));
        for (auto at = from; at != to; ++at) ids.insert(at->second);
    }
    return ids;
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

bool ShelfStore::isPresent(const Path& file, std::size_t limit) const {
    const auto wanted = standardised(file);
    const auto ids = filedUnder(bookmarks_.keysOf(file));
    if (ids && ids->empty()) return false;
    for (std::size_t i = 0; i < limit && i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (!item.file() || (ids && ids->count(item.id) == 0)) continue;
        if (const auto url = resolvedPath(item); url && standardised(*url) == wanted) return true;
    }
    return false;
}

bool ShelfStore::addFile(const Path& file, std::size_t limit) {
    if (isPresent(file, limit)) return false;
    auto bookmark = bookmarks_.make(file);
    if (!bookmark) {
        log_.error("No bookmark for a dropped file");
        return false;
    }
    append(ShelfItem::File{std::move(*bookmark), lastComponent(file)});
    return true;
}

void ShelfStore::addFiles(const std::vector<Path>& files) {
    if (deferred([this, files] { addFiles(files); })) return;
    // Only the files here before the call count: a file given twice is added twice.
    const auto before = items_.size();
    for (const auto& file : files) addFile(file, before);
    const bool added = items_.size() != before;
    for (auto i = before; i < items_.size(); ++i) index(items_[i]);
    save({.kind = Change::Kind::append, .items = {items_.begin() + std::ptrdiff_t(before), items_.end()}});
    // The file is written even when nothing was added; views only need to hear of real changes.
    if (added) changed.emit();
}

void ShelfStore::addEach(const std::vector<Path>& files, const std::vector<std::string>& links) {
    if (deferred([this, files, links] { addEach(files, links); })) return;
    const auto before = items_.size();
    for (const auto& file : files) {
        if (addFile(file, items_.size())) index(items_.back());
    }
    for (const auto& url : links) append(ShelfItem::Link{url});
    const bool added = items_.size() != before;
    if (files.empty() && !added) return;
    save({.kind = Change::Kind::append, .items = {items_.begin() + std::ptrdiff_t(before), items_.end()}});
    if (added) changed.emit();
}

void ShelfStore::addText(const std::string& text) {
    if (isBlank(text)) return;
    if (deferred([this, text] { addText(text); })) return;
    append(ShelfItem::Text{text});
    save({.kind = Change::Kind::append, .items = {items_.back()}});
    changed.emit();
}

void ShelfStore::addLink(const std::string& url) {
    if (deferred([this, url] { addLink(url); })) return;
    append(ShelfItem::Link{url});
    save({.kind = Change::Kind::append, .items = {items_.back()}});
    changed.emit();
}

void ShelfStore::remove(const std::set<std::string>& ids) {
    if (deferred([this, ids] { remove(ids); })) return;
    // The ids' hashes are compared first: they lie side by side, the ids each in memory of its own.
    std::unordered_set<std::size_t> hashes;
    for (const auto& id : ids) hashes.insert(idHash(id));
    std::vector<ShelfItem> gone;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (hashes.count(idHashes_[i]) && ids.count(items_[i].id)) {
            gone.push_back(std::move(items_[i]));
        } else {
            if (kept != i) {
                items_[kept] = std::move(items_[i]);
                idHashes_[kept] = idHashes_[i];
            }
            ++kept;
        }
    }
    items_.erase(items_.begin() + std::ptrdiff_t(kept), items_.end());
    idHashes_.resize(kept);
    for (const auto& item : gone) unindex(item);
    // A file parked twice is still followed for the item that stays.
    std::set<Bookmarks::Bytes> released;
    for (const auto& item : gone) {
        const auto* file = item.file();
        if (!file || released.count(file->bookmark)) continue;
        // Only the items filed under the same keys may hold the same bookmark.
        const auto others = filedUnder(bookmarks_.keys(file->bookmark));
        if (!others || !others->empty()) {
            const bool stillUsed = std::any_of(items_.begin(), items_.end(), [&](const ShelfItem& i) {
                return i.file() && (!others || others->count(i.id)) && i.file()->bookmark == file->bookmark;
            });
            if (stillUsed) continue;
        }
        released.insert(file->bookmark);
        bookmarks_.release(file->bookmark);
    }
    save({.kind = Change::Kind::remove, .ids = ids});
    if (!gone.empty()) changed.emit();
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
    refreshBookmarks(0, std::numeric_limits<std::size_t>::max());
}

void ShelfStore::refreshBookmarks(std::size_t from, std::size_t to) {
    // An item read just now is checked when it is shown.
    loadInBackground();
    if (!loaded_) return;
    Change renewals{.kind = Change::Kind::replace};
    for (auto i = from; i < std::min(to, items_.size()); ++i) {
        auto& item = items_[i];
        const auto* file = item.file();
        if (!file) continue;
        const auto resolved = bookmarks_.resolve(file->bookmark);
        if (!resolved || !resolved->isStale) continue;
        auto bookmark = bookmarks_.make(resolved->path);
        if (!bookmark) continue;
        unindex(item);
        item.content = ShelfItem::File{std::move(*bookmark), lastComponent(resolved->path)};
        index(item);
        renewals.items.push_back(item);
        renewals.at.push_back(i);
    }
    if (renewals.at.empty()) return;
    save(std::move(renewals));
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
