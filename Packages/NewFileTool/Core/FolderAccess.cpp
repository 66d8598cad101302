/*
 * Keeps the folders that the confined build may write to, backed by bookmark data stored in the
 * defaults. The constructor resolves each stored bookmark and starts its access. Working ones go
 * into folders_, stale ones are recreated, ones whose folder is unavailable go into absent_, and
 * broken ones are dropped before the list is written back. add and remove change folders_, emit
 * changed and rewrite the stored list. covers and isInside answer path questions lexically.
 * Unconfined, the constructor returns at once, folders_ stays empty and covers answers yes.
 */
#include "NewFileTool/Core/FolderAccess.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {
// lexically_normal keeps a trailing separator, so the loop strips it while leaving the root "/"
// alone: "/home/ann/./docs/" becomes "/home/ann/docs".
std::string standardized(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
}  // namespace

FolderAccess::FolderAccess(Defaults& defaults, bool sandboxed, FolderBookmarks* bookmarks, Chooser chooser)
    : defaults_(defaults), sandboxed_(sandboxed), bookmarks_(bookmarks), chooser_(std::move(chooser)) {
    // In the direct edition the stored bookmarks are neither read nor rewritten.
    if (!sandboxed_) return;
    std::vector<FolderBookmarks::Data> kept;
    for (const auto& bookmark : storedBookmarks()) {
        // Without a FolderBookmarks, the default Resolution has no folder and the failure
        // `invalid`. Every stored bookmark is then dropped from the store.
        const auto resolution = bookmarks_ ? bookmarks_->resolve(bookmark) : FolderBookmarks::Resolution{};
        // A bookmark that resolved but whose access did not start is dropped too. Only unresolved,
        // unavailable ones are kept.
        if (!resolution.resolved || !bookmarks_->startAccess(resolution.resolved->folder)) {
            log_.error("A folder bookmark could not be opened");
            // A folder that is merely not there now (its disk is not mounted)
            // keeps its grant; only a broken bookmark is dropped.
            if (!resolution.resolved && resolution.failure == FolderBookmarks::Failure::unavailable) {
                absent_.push_back(bookmark);
                kept.push_back(bookmark);
            }
            continue;
        }
        folders_.push_back(resolution.resolved->folder);
        auto data = bookmark;
        // A stale bookmark is recreated for the folder it now resolves to. If that fails, the old
        // data is stored again.
        if (resolution.resolved->isStale) {
            if (auto fresh = bookmarks_->create(resolution.resolved->folder)) data = std::move(*fresh);
        }
        kept.push_back(std::move(data));
    }
    // Rewriting at every construction removes broken bookmarks from the defaults and saves the
    // refreshed stale ones.
    store(kept);
}

bool FolderAccess::covers(const std::filesystem::path& folder) const {
    return !sandboxed_ || isInside(folder, folders_);
}

bool FolderAccess::isInside(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders) {
    const std::string target = standardized(path);
    for (const auto& folder : folders) {
        std::string prefix = standardized(folder);
        if (target == prefix) return true;
        // The separator stops "/home/ann" from covering "/home/anna". A root prefix stays "/", so
        // every absolute path lies inside it.
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        if (target.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

void FolderAccess::add() {
    if (!chooser_) return;
    // The chooser starts in the home folder, or in an empty path when the user database gives
    // none.
    const auto chosen = chooser_(userHome().value_or(std::filesystem::path()));
    if (!chosen || chosen->empty()) return;
    const std::filesystem::path folder = chosen->lexically_normal();
    // Granting a folder already in the list again is a no-op. The comparison is exact path
    // equality after normalising.
    if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return;
    if (!bookmarks_) return;
    auto data = bookmarks_->create(folder);
    if (!data) return;
    // A folder is added only once its bookmark is made and its access started, so a failure leaves
    // both the list and the store untouched.
    if (!bookmarks_->startAccess(folder)) return;
    folders_.push_back(folder);
    changed.emit();
    // Appending to the stored list keeps the grants of absent disks, which are not in folders_.
    auto list = storedBookmarks();
    list.push_back(std::move(*data));
    store(list);
    log_.info("Folder access added");
}

// Only an exact match in folders_ is removed. The store is then rebuilt from fresh bookmarks, and
// a folder whose bookmark cannot be made is left out of it.
void FolderAccess::remove(const std::filesystem::path& folder) {
    const auto it = std::find(folders_.begin(), folders_.end(), folder);
    if (it == folders_.end()) return;
    folders_.erase(it);
    changed.emit();
    if (bookmarks_) bookmarks_->stopAccess(folder);
    std::vector<FolderBookmarks::Data> list;
    for (const auto& kept : folders_) {
        if (auto data = bookmarks_ ? bookmarks_->create(kept) : std::nullopt) list.push_back(std::move(*data));
    }
    // Grants of absent disks stay as they were.
    list.insert(list.end(), absent_.begin(), absent_.end());
    store(list);
}

void FolderAccess::askOnceIfNeeded() {
    // The asked flag is set before the chooser opens, so a cancelled first question is never
    // repeated.
    if (!sandboxed_ || !folders_.empty() || defaults_.boolean(askedKey).value_or(false)) return;
    defaults_.set(askedKey, true);
    add();
}

std::optional<std::filesystem::path> FolderAccess::userHome() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it gives no limit, so a 16384-byte buffer is used instead.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A failed lookup, no entry, or an empty home directory all give none.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

std::vector<FolderBookmarks::Data> FolderAccess::storedBookmarks() const {
    std::vector<FolderBookmarks::Data> list;
    const auto value = defaults_.object(bookmarksKey);
    if (!value || !value->asList()) return list;
    for (const auto& element : *value->asList()) {
        // One element that is not data makes the whole stored list read as empty.
        if (!element.asData()) return {};
        list.push_back(*element.asData());
    }
    return list;
}

// The new list replaces the stored value whole.
void FolderAccess::store(const std::vector<FolderBookmarks::Data>& bookmarks) {
    DefaultsValue::List list;
    for (const auto& data : bookmarks) list.emplace_back(data);
    defaults_.set(bookmarksKey, DefaultsValue(std::move(list)));
}
