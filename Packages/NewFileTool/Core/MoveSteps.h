#pragma once
#include <filesystem>

// The single file-system steps the file mover is built from. The mover uses
// system(); tests derive from it to make one step fail part-way and check that
// nothing is lost.
class MoveSteps {
public:
    virtual ~MoveSteps() = default;
    // Renames without ever replacing an item; false with errno set (EXDEV when
    // the two paths lie on different file systems).
    virtual bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Copies a regular file's bytes, mode and times to `to`, which must not
    // exist yet, and flushes it to disk.
    virtual bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // Removes one file, link or empty folder.
    virtual bool removeItem(const std::filesystem::path& path) const;

    // The real steps.
    static const MoveSteps& system();
};
