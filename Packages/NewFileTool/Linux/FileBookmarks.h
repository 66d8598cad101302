#pragma once
#include "NewFileTool/Core/FolderBookmarks.h"

// Folder bookmarks as a small JSON record of the folder's path (its bytes in
// base64), device and inode: {"path":"<base64>","device":n,"inode":n}. A
// bookmark whose path holds nothing now is unavailable (a disk that is not
// mounted); one whose folder is another one than before is stale. Access is
// "started" when the folder is a directory this user may enter, list and write.
class FileBookmarks final : public FolderBookmarks {
public:
    std::optional<Data> create(const std::filesystem::path& folder) override;
    Resolution resolve(const Data& bookmark) override;
    bool startAccess(const std::filesystem::path& folder) override;
    void stopAccess(const std::filesystem::path& folder) override;
};
