#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"
#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/FileClipboard.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FinderExtensionSettings.h"
#include "NewFileTool/Core/FolderBookmarks.h"
#include "NewFileTool/Core/KeyPoster.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "NewFileTool/Core/TerminalLauncher.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/FinderRestarter.h"
#include "PellomarCore/Core/ImageEncoder.h"

// The services only the New file tool uses, handed to it beside the shared
// ones (AppServices). The composition root fills it with the Linux
// implementations; tests with fakes. A member left empty makes the tool take
// its failure path (no notifier: requests are only found by the drain at
// start; no terminal: the terminal cannot be opened; no file manager: nothing
// is shown and the front window's folder cannot be asked), except where a
// default is named.
struct NewFileServices {
    FileManager* fileManager = nullptr;          // the desktop's file manager: show items, its front window's folder
    KeyPoster* keyPoster = nullptr;              // key presses posted to the front program
    const ImageEncoder* imageEncoder = nullptr;  // blank pictures of the image kinds
    CrossProcessNotifier* notifier = nullptr;
    FinderExtensionSettings* extensionSettings = nullptr;
    FinderRestarter* restarter = nullptr;
    FileClipboard* clipboard = nullptr;
    TerminalLauncher* terminal = nullptr;
    FolderBookmarks* bookmarks = nullptr;
    const AppLookup* appLookup = nullptr;
    // None: the tool's own alert windows.
    NewFileAlerts* alerts = nullptr;
    // Where new files are made. None: a worker thread of the tool's own.
    BackgroundRunner* fileMaker = nullptr;
    // Asks the user for a folder to grant, starting in the given one. None: a folder dialog.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> chooseFolder;
    // Offers the kinds and answers the chosen one. None: a menu at the pointer.
    std::function<std::optional<FileKind>(const std::vector<FileKind>&)> chooseKind;
    // Whether the confined build's folder grants apply. None: AppServices::confined.
    std::optional<bool> sandboxed;
};
