#pragma once
#include <filesystem>
#include <optional>

#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/RequestJournal.h"

// Creates a new file of a kind in a folder under the first free name: the
// kind's base name, then the base name followed by a space and 2, 3, ... 9999.
// An existing file is never opened or replaced, and a name only ever appears
// once the whole template has been written under it.
namespace FileCreator {
// The new file's path; noFreeName when all 9999 names are taken, couldNotWrite
// on every other failure (template unavailable, folder not writable).
NewFileResult<std::filesystem::path> create(const FileKind& kind, const std::filesystem::path& folder,
                                            const ImageEncoder* encoder);

// The same for a request, making its file at most once however often the
// request is taken, also when the process dies at any point on the way. The
// file is written whole under a hidden name of the request's own; the journal
// then notes it (by device and inode), and only then is it renamed to the first
// free name, never replacing anything. A later attempt that finds the note
// finishes the renaming when the hidden file is still there, and knows the file
// has its name when it is gone; one that finds no note starts afresh, removing
// what a cut-short attempt left under the hidden name. Gives the file's path,
// or none when an earlier attempt made it and it is no longer in the folder
// (renamed or removed since); a failure forgets the note and leaves nothing behind.
std::optional<NewFileResult<std::filesystem::path>> create(const FileKind& kind, const std::filesystem::path& folder,
                                                           const ImageEncoder* encoder, RequestJournal& journal);
}  // namespace FileCreator
