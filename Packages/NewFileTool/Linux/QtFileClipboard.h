#pragma once
#include "NewFileTool/Core/FileClipboard.h"

// The desktop clipboard over Qt: the items as "file://" addresses made from
// the paths' bytes, in "x-special/gnome-copied-files" after the word "cut" (so
// the file manager's paste moves them) and in "text/uri-list".
class QtFileClipboard final : public FileClipboard {
public:
    void putCut(const std::vector<std::filesystem::path>& items) override;
    // The address of a path, percent-encoded byte for byte.
    static std::string uri(const std::filesystem::path& path);
};
