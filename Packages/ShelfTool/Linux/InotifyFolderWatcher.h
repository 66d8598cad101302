#pragma once
#include <QSocketNotifier>
#include <map>
#include <memory>

#include "PellomarCore/Core/FileSystem.h"
#include "ShelfTool/Core/FolderWatcher.h"

// Folders watched with inotify, read on the main thread as the events arrive
// (a socket notifier on the event loop, no timer). The inotify descriptor is
// opened by the first folder watched and closed when none is left.
class InotifyFolderWatcher final : public FolderWatcher {
public:
    InotifyFolderWatcher() = default;
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    void watch(const std::set<std::filesystem::path>& folders, Changed changed) override;
    // The folders watched now.
    std::set<std::filesystem::path> watched() const;

private:
    void readEvents();
    void close();

    FileSystem::UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::filesystem::path, int> watches_;  // folder -> watch descriptor
    Changed changed_;
};
