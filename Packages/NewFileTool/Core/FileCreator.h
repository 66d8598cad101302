#pragma once
#include <filesystem>

#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/NewFileError.h"

// Creates a new file of a kind in a folder under the first free name: the
// kind's base name, then the base name followed by a space and 2, 3, ... 9999.
// An existing file is never opened or replaced, and a name only ever appears
// once the whole template has been written under it.
namespace FileCreator {
// The new file's path; noFreeName when all 9999 names are taken, couldNotWrite
// on every other failure (template unavailable, folder not writable).
NewFileResult<std::filesystem::path> create(const FileKind& kind, const std::filesystem::path& folder,
                                            const ImageEncoder* encoder);
}  // namespace FileCreator
