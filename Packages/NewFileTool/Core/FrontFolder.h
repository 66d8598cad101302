#pragma once
#include <filesystem>
#include <optional>
#include <string>

// What the file manager's front window shows, as the front-window option needs it.
struct FrontFolderResult {
    enum class Case {
        folder,        // a folder, at `folder`
        noWindow,      // the file manager has no window open
        notAFolder,    // the window shows something that is not a usable folder
        notPermitted,  // the file manager may not be asked
        failed,        // anything else: no answer in time, no usable result
    };
    Case kind = Case::failed;
    std::filesystem::path folder;

    bool operator==(const FrontFolderResult& other) const {
        return kind == other.kind && (kind != Case::folder || folder == other.folder);
    }
};

// Turns the file manager's answer about its front window into a FrontFolderResult.
namespace FrontFolder {
// A path: empty text gives noWindow, any other text folder. No path: an error
// number -1743 gives notPermitted, -1728 and -1700 notAFolder, anything else
// (or no number) failed.
FrontFolderResult interpret(const std::optional<std::string>& path, std::optional<int> errorNumber);
// interpret(), and then a folder that is not an existing directory (a file,
// nothing at all, a path that is not absolute) is notAFolder.
FrontFolderResult checked(const std::optional<std::string>& path, std::optional<int> errorNumber);
}  // namespace FrontFolder
