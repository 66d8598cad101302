#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"
#include "NewFileTool/Core/DarwinNotifier.h"
#include "NewFileTool/Core/FileClipboard.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FinderExtensionSettings.h"
#include "NewFileTool/Core/FinderRestarter.h"
#include "NewFileTool/Core/FolderBookmarks.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "NewFileTool/Core/TerminalLauncher.h"

// The services only the New file tool uses, handed to it through the services
// record (AppServices::newFile) beside the shared ones (file manager, key
// poster). The composition root fills it with the Linux implementations; tests
// with fakes. A member left empty makes the tool take its failure path (no
// notifier: requests are only found by the drain at start; no terminal: the
// terminal cannot be opened), except where a default is named.
struct NewFileServices {
    DarwinNotifier* notifier = nullptr;
    FinderExtensionSettings* extensionSettings = nullptr;
    FinderRestarter* restarter = nullptr;
    FileClipboard* clipboard = nullptr;
    TerminalLauncher* terminal = nullptr;
    FolderBookmarks* bookmarks = nullptr;
    const AppLookup* appLookup = nullptr;
    // None: the tool's own alert windows.
    NewFileAlerts* alerts = nullptr;
    // Asks the user for a folder to grant, starting in the given one. None: a folder dialog.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> chooseFolder;
    // Offers the kinds and answers the chosen one. None: a menu at the pointer.
    std::function<std::optional<FileKind>(const std::vector<FileKind>&)> chooseKind;
    // Runs blocking work (the moves of a paste, the automation question) away from
    // the main thread; it hands its result back through the scheduler. None: a thread of its own.
    std::function<void(std::function<void()>)> runInBackground;
    // Whether the store edition's folder grants apply. None: AppServices::confined.
    std::optional<bool> sandboxed;
};
