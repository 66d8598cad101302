#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The desktop's file manager as the New file tool drives it: show items
// selected in a window, and say which folder its front window shows. On Linux
// this is org.freedesktop.FileManager1 on the session bus (the file manager is
// started by D-Bus activation when needed) and, for the front window, the X
// window stacking with Nautilus's published window locations
// (FreedesktopFileManager); tests use FakeFileManager.
class FileManager {
public:
    // The answer about the front window, in the terms FrontFolder::interpret
    // reads: a path (empty text: no window is open) or an error number
    // (-1743 not permitted, -1728/-1700 not a folder, anything else failed).
    struct FrontWindowAnswer {
        std::optional<std::string> path;
        std::optional<int> errorNumber;
    };

    virtual ~FileManager() = default;
    // Brings a file-manager window forward with the items selected. Returns at
    // once; a failure is logged by the implementation and not reported.
    virtual void showItems(const std::vector<std::filesystem::path>& items) = 0;
    // Asks for the front window's folder without blocking the caller; `answer`
    // runs later on the main thread, once, also when the file manager does not
    // answer in time.
    virtual void frontWindowFolder(std::function<void(FrontWindowAnswer)> answer) = 0;
};
