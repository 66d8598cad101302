#pragma once
#include <filesystem>
#include <vector>

// The desktop's clipboard holding files as cut, so that the file manager's
// paste moves them (and its own undo applies). On Linux QtFileClipboard writes
// "x-special/gnome-copied-files" with "cut" and "text/uri-list"; tests use
// FakeFileClipboard. Whatever the clipboard held before is replaced.
class FileClipboard {
public:
    virtual ~FileClipboard() = default;
    virtual void putCut(const std::vector<std::filesystem::path>& items) = 0;
};
