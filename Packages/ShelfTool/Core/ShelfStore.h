#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/DropPayload.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Signal.h"
#include "ShelfTool/Core/Bookmarks.h"
#include "ShelfTool/Core/ShelfItem.h"

// The shelf's items in the order they were added, kept in "Shelf.json".
//
// Contract: every change saves the whole list at once, atomically, to a file
// only the user can read (mode 0600, its folder 0700): parked texts may be
// private. Given a writer (a worker thread), the store encodes and writes the
// list there: a change only hands the latest list over, and a list handed over
// while an earlier one waits replaces it, so the file always ends up with the
// latest list and the writes keep their order. flush(), and the store's end,
// write what is still to be written at once. Without a writer every change is
// written before it returns. An unreadable store file is moved aside under a name that never
// replaces an existing file ("Shelf.unreadable-<seconds>.json"); when that move
// fails, the store never writes during this run, so the file is kept as it is.
// Files are held through bookmarks; a parked file whose bookmark no longer
// resolves, that no longer exists, or that sits in a trash folder counts as
// missing but stays on the shelf until the user removes it.
//
// The file is read when the shelf is first used (its items asked for, or a
// change), not when the store is made, so a large shelf costs nothing at the
// program's start-up; isEmpty() answers before that from the file's first bytes.
// The store holds a lock on its folder while it lives: the one store that has
// it removes the temporary files that writers killed between writing and
// renaming left behind (they may hold parked texts).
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
    ShelfStore(Path storage, Bookmarks& bookmarks, const Clock& clock, std::optional<Path> trashFolder = std::nullopt,
               BackgroundRunner* writer = nullptr);
    // Flushes.
    ~ShelfStore();
    ShelfStore(const ShelfStore&) = delete;
    ShelfStore& operator=(const ShelfStore&) = delete;

    const std::vector<ShelfItem>& items() const;
    // Whether the shelf is empty, without reading the whole file when it has not been read yet.
    bool isEmpty() const;
    bool isLoaded() const { return loaded_; }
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
    // Waits for the write under way, then writes the list still waiting for
    // the writer, here and now. False when the last write failed.
    bool flush();

    static bool isBlank(const std::string& text);
    // The lexical normal form of a path, without a trailing separator.
    static Path standardised(const Path& path);

private:
    void load() const;
    void save();
    void append(ShelfItem::Content content);
    bool isInTrash(const Path& path) const;
    // The standardised locations of the file items that resolve now.
    std::set<Path> presentFiles() const;
    // Adds `file` unless it is in `present`; true when added.
    bool addFile(const Path& file, const std::set<Path>& present);
    // The writes, shared with the tasks handed to the writer (which may run after the store is gone).
    struct Writes;

    Path storage_;
    Bookmarks& bookmarks_;
    const Clock& clock_;
    Path trash_;
    // Read on first use, hence changed by const readers.
    mutable std::vector<ShelfItem> items_;
    mutable bool loaded_ = false;
    mutable bool canSave_ = true;
    mutable std::optional<bool> answeredEmpty_;  // what isEmpty() said before the file was read
    BackgroundRunner* writer_;
    std::shared_ptr<Writes> writes_;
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
