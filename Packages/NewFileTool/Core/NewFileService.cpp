#include "NewFileTool/Core/NewFileService.h"

#include <sys/stat.h>

#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileKind.h"

namespace fs = std::filesystem;

namespace {
// The catalogue's kind for `newFileKindID`; unknownKind when there is none or it is not in the catalogue.
NewFileResult<FileKind> kindWith(const std::optional<std::string>& newFileKindID) {
    if (!newFileKindID) return NewFileError::unknownKind;
    auto kind = FileKind::with(*newFileKindID);
    if (!kind) return NewFileError::unknownKind;
    return std::move(*kind);
}

// The new-file kind a request names; none for other actions.
std::optional<std::string> kindID(const FinderRequest& request) {
    if (const auto* newFile = std::get_if<FinderRequest::NewFile>(&request.action)) return newFile->kindID;
    return std::nullopt;
}
}  // namespace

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
    const auto kind = kindWith(newFileKindID);
    if (!kind) return kind.error();
    auto target = folder(folderPath);
    if (!target) return target.error();
    return FileCreator::create(*kind, *target, encoder);
}

NewFileResult<fs::path> handle(const FinderRequest& request, const ImageEncoder* encoder) {
    return handle(kindID(request), request.folderPath, encoder);
}

std::optional<NewFileResult<fs::path>> handle(const FinderRequest& request, const ImageEncoder* encoder,
                                              RequestJournal& journal) {
    const auto kind = kindWith(kindID(request));
    if (!kind) return kind.error();
    auto target = folder(request.folderPath);
    if (!target) return target.error();
    return FileCreator::create(*kind, *target, encoder, journal);
}

}  // namespace NewFileService
