#pragma once

// Whether the system has the file-manager extension turned on, and the place
// where the user turns it on. On Linux the extension is on when our Nautilus
// module is installed in one of Nautilus's extension folders
// (NautilusExtensionSettings); tests use a fake.
class FinderExtensionSettings {
public:
    virtual ~FinderExtensionSettings() = default;
    virtual bool isExtensionEnabled() const = 0;
    // Shows the user where the extension is turned on (on Linux: the folder that
    // holds the module to install).
    virtual void showExtensionManagementInterface() = 0;
};
