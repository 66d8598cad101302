#pragma once
#include <filesystem>
#include <functional>
#include <set>

// Tells when entries come into some folders, leave them or are renamed there.
// The shelf watches the folders of the files it shows while it is open, so
// that a file renamed or moved beside it shows its new name at once. Linux:
// InotifyFolderWatcher. Nothing polls: with no folder watched nothing is held.
class FolderWatcher {
public:
    using Changed = std::function<void()>;

    virtual ~FolderWatcher() = default;
    // From now on watches exactly `folders` (none: nothing) and calls `changed`
    // on the main thread after a change in any of them, once for the changes
    // the system reports together. A folder that cannot be watched is left out.
    virtual void watch(const std::set<std::filesystem::path>& folders, Changed changed) = 0;
};
