#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/RequestJournal.h"
#include "PellomarCore/Core/ImageEncoder.h"

// Turns a new-file request from the file manager into a created file: the kind
// is checked first, then the folder, then the file is created. Takes the parts
// of the request it needs (the new-file action's kind identifier, none for any
// other action, and the request's folder path), so it does not depend on how
// requests travel.
namespace NewFileService {
// The request's folder: notAFolder when there is no path, or nothing is there,
// or it is not a directory.
NewFileResult<std::filesystem::path> folder(const std::optional<std::string>& folderPath);
// Creates the file: unknownKind when `newFileKindID` is none or not in the
// catalogue, then the errors of folder() and FileCreator::create().
// Image kinds are encoded with `encoder`.
NewFileResult<std::filesystem::path> handle(const std::optional<std::string>& newFileKindID,
                                            const std::optional<std::string>& folderPath, const ImageEncoder* encoder);
// The same for a queued request: its new-file kind (none for other actions) and folder.
NewFileResult<std::filesystem::path> handle(const FinderRequest& request, const ImageEncoder* encoder);
// The same for a queued request taken with its journal: its file is made at
// most once however often it is taken (FileCreator::create); none when an
// earlier attempt made it and it is no longer there.
std::optional<NewFileResult<std::filesystem::path>> handle(const FinderRequest& request, const ImageEncoder* encoder,
                                                           RequestJournal& journal);
}  // namespace NewFileService
