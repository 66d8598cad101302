#include "ShelfTool/Linux/InotifyFolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Entries that come, go or are renamed, and the folder itself going away.
constexpr std::uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}  // namespace

InotifyFolderWatcher::~InotifyFolderWatcher() {
    close();
}

void InotifyFolderWatcher::close() {
    if (notifier_) {
        // Its own signal may be what led here: it goes once that is over.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    watches_.clear();
    fd_.reset();
}

std::set<std::filesystem::path> InotifyFolderWatcher::watched() const {
    std::set<std::filesystem::path> folders;
    for (const auto& [folder, wd] : watches_) folders.insert(folder);
    return folders;
}

void InotifyFolderWatcher::watch(const std::set<std::filesystem::path>& folders, Changed changed) {
    changed_ = std::move(changed);
    if (folders.empty()) {
        close();
        return;
    }
    if (!fd_) {
        fd_ = FileSystem::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    }
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (folders.count(it->first)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(fd_.get(), it->second);
        it = watches_.erase(it);
    }
    for (const auto& folder : folders) {
        if (watches_.count(folder)) continue;
        const int wd = ::inotify_add_watch(fd_.get(), folder.c_str(), watchedEvents);
        if (wd >= 0) watches_.emplace(folder, wd);
    }
}

void InotifyFolderWatcher::readEvents() {
    // Everything queued is read at once: the changes reported together make one call.
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const auto n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // A watch the system took back (its folder is gone) is forgotten.
            if (event->mask & IN_IGNORED) {
                std::erase_if(watches_, [&](const auto& entry) { return entry.second == event->wd; });
                continue;
            }
            any = true;
        }
    }
    if (any && changed_) {
        const auto changed = changed_;  // the call may watch other folders, and replace it
        changed();
    }
}
