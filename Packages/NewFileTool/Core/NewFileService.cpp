#include "NewFileTool/Core/NewFileService.h"

#include <sys/stat.h>

#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileKind.h"

namespace fs = std::filesystem;

namespace NewFileService {

NewFileResult<fs::path> folder(const std::optional<std::string>& folderPath) {
    // Only absolute paths: a relative one would name a folder of our own working directory.
    if (!folderPath || folderPath->empty() || folderPath->front() != '/') return NewFileError::notAFolder;
    // Linux file managers show every directory as a folder: there are no
    // packages to refuse, only things that are not directories.
    struct stat st {};
    if (::stat(folderPath->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return NewFileError::notAFolder;
    return fs::path(*folderPath);
}

NewFileResult<fs::path> handle(const std::optional<std::string>& newFileKindID, const std::optional<std::string>& folderPath,
                               const ImageEncoder* encoder) {
    if (!newFileKindID) return NewFileError::unknownKind;
    const auto kind = FileKind::with(*newFileKindID);
    if (!kind) return NewFileError::unknownKind;
    auto target = folder(folderPath);
    if (!target) return target.error();
    return FileCreator::create(*kind, *target, encoder);
}

}  // namespace NewFileService

NewFileResult<std::filesystem::path> NewFileService::handle(const FinderRequest& request, const ImageEncoder* encoder) {
    std::optional<std::string> kind;
    if (const auto* newFile = std::get_if<FinderRequest::NewFile>(&request.action)) kind = newFile->kindID;
    return handle(kind, request.folderPath, encoder);
}
