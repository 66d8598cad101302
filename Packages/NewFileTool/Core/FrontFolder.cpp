/*
 * Maps the file manager's answer about its front window, a path or an error number, onto
 * FrontFolderResult cases. checked then confirms a folder answer against the file system.
 */
#include "NewFileTool/Core/FrontFolder.h"

#include <system_error>

namespace FrontFolder {

// A present path wins over any error number; the number is read only when no path came.
FrontFolderResult interpret(const std::optional<std::string>& path, std::optional<int> errorNumber) {
    using Case = FrontFolderResult::Case;
    if (path) {
        if (path->empty()) return {Case::noWindow, {}};
        return {Case::folder, std::filesystem::path(*path)};
    }
    if (!errorNumber) return {Case::failed, {}};
    switch (*errorNumber) {
        case -1743:
            return {Case::notPermitted, {}};
        case -1728:
        case -1700:
            return {Case::notAFolder, {}};
        default:
            return {Case::failed, {}};
    }
}

FrontFolderResult checked(const std::optional<std::string>& path, std::optional<int> errorNumber) {
    auto result = interpret(path, errorNumber);
    if (result.kind != FrontFolderResult::Case::folder) return result;
    // The error_code overload makes a failing is_directory read as false instead of throwing, so
    // such a path becomes notAFolder.
    std::error_code error;
    if (!result.folder.is_absolute() || result.folder.string().find('\0') != std::string::npos ||
        !std::filesystem::is_directory(result.folder, error)) {
        return {FrontFolderResult::Case::notAFolder, {}};
    }
    return result;
}

}  // namespace FrontFolder
