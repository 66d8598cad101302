#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/DropPayload.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "ShelfTool/Core/Bookmarks.h"
#include "ShelfTool/Core/ShelfItem.h"

// The shelf's items in the order they were added, kept in "Shelf.json".
//
// Contract: every change saves the whole list at once, atomically, to a file
// only the user can read (mode 0600, its folder 0700): parked texts may be
// private. Given a writer (a worker thread of the store's own), the store
// writes there: a change hands the writer only what changed (the items added,
// the ids removed, an item renewed), never the whole list; the writer keeps a
// copy of the list, replays the changes on it in order and writes it whole,
// once for the changes that came while it was busy. A write takes the changes
// waiting and writes under one lock, so a newer list never loses to an older
// one. flush(), and the store's end, write what is still to be written at
// once. Without a writer every change is written before it returns.
// An unreadable store file is moved aside under a name that never
// replaces an existing file ("Shelf.unreadable-<seconds>.json"); when that move
// fails, the store never writes during this run, so the file is kept as it is.
// Files are held through bookmarks; a parked file whose bookmark no longer
// resolves, that no longer exists, or that sits in a trash folder counts as
// missing but stays on the shelf until the user removes it.
//
// Adding and removing cost the caller in proportion to the items they add or
// remove: the file items are indexed by their bookmarks' keys, so that a file
// already on the shelf is found by resolving only the items that may be it.
//
// The file is read when the shelf is first used, not when the store is made,
// so a large shelf costs nothing at the program's start-up; isEmpty() answers
// before that from the file's first bytes. Given a writer and a scheduler, a
// file of more than a few thousand bytes is read, decoded and indexed on the
// writer (loadInBackground(), which a change starts too) and the list handed
// to the caller's thread through the scheduler; `changed` tells when it is in.
// Until then views show that the shelf is loading, and the changes made
// meanwhile wait and are made, in order, on the list as read. Asking for the
// items (items(), canSave(), flush() with changes waiting) reads the file at
// once, on the caller's thread, when it has not been read yet.
//
// More than one process may use the same file (the program started on two
// displays of one user). Every write locks the store's folder, and a file
// changed on disk since this store last read or wrote it is read again and
// this store's own changes not yet written are replayed on it, so a write
// never drops another process's items. With a scheduler, the list so merged
// is handed to the caller's thread as well, once no newer change of its own
// is on the way. A folder lock held by a process that does not let go makes
// the write fail (and its changes wait for the next write) after a while.
// Whoever has the lock removes the temporary files that writers killed
// between writing and renaming left behind (they may hold parked texts).
//
// Threat model: the store file is the user's own, but it may be damaged or
// edited by hand; anything malformed makes the whole file unreadable rather
// than half-loaded. What is dropped comes from any program: the drop reader
// hands over only checked paths and links. Nothing of the items is logged.
//
// Main thread only (the writer's work aside).
class ShelfStore {
public:
    using Drop = DropPayload;
    using Path = std::filesystem::path;

    // "<data home>/Pellomar Kit/Shelf.json"; computed afresh, creates nothing.
    static Path defaultStorage();

    // Reads nothing yet (see above). `trashFolder` is the user's trash (items
    // below it count as gone); by default "<data home>/Trash".
    // `writer` runs the writes; none: they are made on the caller's thread.
    // `scheduler` hands what the writer read back to the caller's thread;
    // none: the file is read on the caller's thread.
    // `writeFile` puts the encoded list in the file; by default atomically, mode 0600.
    using WriteFile = std::function<bool(const Path& storage, const std::string& content)>;
    ShelfStore(Path storage, Bookmarks& bookmarks, const Clock& clock, std::optional<Path> trashFolder = std::nullopt,
               BackgroundRunner* writer = nullptr, Scheduler* scheduler = nullptr, WriteFile writeFile = {});
    // Flushes.
    ~ShelfStore();
    ShelfStore(const ShelfStore&) = delete;
    ShelfStore& operator=(const ShelfStore&) = delete;

    const std::vector<ShelfItem>& items() const;
    // Whether the shelf is empty, without reading the whole file when it has not been read yet.
    bool isEmpty() const;
    bool isLoaded() const { return loaded_; }
    // Starts reading the file when it has not been read (see above); a small
    // file, or one without a writer and a scheduler, is read here and now.
    void loadInBackground() const;
    const Path& storage() const { return storage_; }
    bool canSave() const;
    // Emitted after every change of the items, and when reading the file
    // shows isEmpty() answered wrongly before.
    Signal<> changed;

    // Files if the drop has any, else its links, else its text when not blank;
    // true when the drop counts as taken (also when all files were already here).
    bool add(const Drop& drop);
    void addFiles(const std::vector<Path>& files);
    void addText(const std::string& text);
    void addLink(const std::string& url);
    // Each file as addFiles() with it alone would add it (so a file given
    // twice is added once), then each link: one change, saved once.
    void addEach(const std::vector<Path>& files, const std::vector<std::string>& links);
    void remove(const std::set<std::string>& ids);

    // The usable location of a file item: resolved, present, and not in a trash folder.
    std::optional<Path> resolvedPath(const ShelfItem& item) const;
    bool isMissing(const ShelfItem& item) const;
    // Renews the bookmarks that resolve but are stale; saves once when any was renewed.
    void refreshBookmarks();
    // The same for the items at [from, to) only (clamped to the list).
    void refreshBookmarks(std::size_t from, std::size_t to);
    // Waits for the write under way, then writes the list still waiting for
    // the writer, here and now. False when the last write failed.
    bool flush();

    static bool isBlank(const std::string& text);
    // The lexical normal form of a path, without a trailing separator.
    static Path standardised(const Path& path);

private:
    // A change of the list, as the writer replays it on its copy.
    struct Change;
    // The items with the indexes that find them.
    struct Indexed;
    void load() const;
    void adopt(Indexed&& shelf) const;
    // A list the writer merged with another process's file.
    void adoptMerged(Indexed&& shelf, std::uint64_t replayed);
    // Keeps `change` for when the list is read, while it is read in the background; false when it is read.
    bool deferred(std::function<void()> change);
    void save(Change change);
    void append(ShelfItem::Content content);
    bool isInTrash(const Path& path) const;
    // Whether an item among the first `limit` resolves to `file` now.
    bool isPresent(const Path& file, std::size_t limit) const;
    // Adds `file` unless an item among the first `limit` is it; true when added.
    bool addFile(const Path& file, std::size_t limit);
    // The file items' keys (see Bookmarks), for isPresent().
    void index(const ShelfItem& item) const;
    void unindex(const ShelfItem& item);
    // The ids of the items filed under the keys (the unkeyed ones too); none: every item may be meant.
    std::optional<std::set<std::string>> filedUnder(const std::optional<Bookmarks::Keys>& keys) const;
    static std::size_t idHash(const std::string& id);
    // The writes, shared with the tasks handed to the writer (which may run after the store is gone).
    struct Writes;

    Path storage_;
    Bookmarks& bookmarks_;
    const Clock& clock_;
    Path trash_;
    // Read on first use, hence changed by const readers.
    mutable std::vector<ShelfItem> items_;
    mutable std::vector<std::size_t> idHashes_;  // of the items' ids, in the same order
    mutable bool loaded_ = false;
    mutable bool loading_ = false;                        // read in the background, not handed over yet
    mutable std::vector<std::function<void()>> waiting_;  // changes made while it is read, in order
    mutable bool canSave_ = true;
    mutable std::optional<bool> answeredEmpty_;  // what isEmpty() said before the file was read
    // The ids of the file items by the hash of each key of theirs, and of those whose bookmark has no keys.
    mutable std::unordered_multimap<std::size_t, std::string> byKey_;
    mutable std::set<std::string> unkeyed_;
    BackgroundRunner* writer_;
    Scheduler* scheduler_;
    std::uint64_t handedOver_ = 0;  // changes handed to the writes
    std::shared_ptr<Writes> writes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the tasks posted back
    Log log_{LogCategory::shelf};
};

// The shelf's item-count text: "1 item", else "%lld items" with the number.
namespace ShelfText {
std::string count(long long items);
// "Empty" for an empty shelf, else count().
std::string countOrEmpty(long long items);
std::string localized(const char* english);
// `format` with its one "%lld" replaced by `number`.
std::string fillNumber(const std::string& format, long long number);
}  // namespace ShelfText
