#pragma once
#include <filesystem>
#include <vector>

#include "NewFileTool/Core/FinderExtensionSettings.h"

// The file-manager extension on Linux is our Nautilus module. Nautilus has no
// switch for its extensions: a module is on when it is installed in one of the
// folders Nautilus loads modules from, and that is what this reports. Turning it
// on means installing the module there, which needs the administrator; the
// settings this "shows" are the folder holding the program's own copy of the
// module, opened in the file manager.
class NautilusExtensionSettings final : public FinderExtensionSettings {
public:
    static constexpr const char* moduleFileName = "libpellomar-kit-files.so";

    // `extensionFolders`: where Nautilus loads modules from (defaultFolders() in
    // the program, other folders in tests). `bundledModuleFolder`: the folder of
    // the program's own copy of the module.
    NautilusExtensionSettings(std::vector<std::filesystem::path> extensionFolders, std::filesystem::path bundledModuleFolder);

    // The extension folder of the system's Nautilus (its pkg-config "extensiondir").
    static std::vector<std::filesystem::path> defaultFolders();

    // True when one of the folders holds the module as a regular file (a link to one counts).
    bool isExtensionEnabled() const override;
    void showExtensionManagementInterface() override;

private:
    std::vector<std::filesystem::path> extensionFolders_;
    std::filesystem::path bundledModuleFolder_;
};
