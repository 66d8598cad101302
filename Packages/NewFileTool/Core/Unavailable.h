#pragma once
#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/FinderExtensionSettings.h"

// Stand-ins for a session that offers no notification bus or no file-manager
// extension: requests are then only found by the drain at start, and the
// extension reads as off.

// Nothing rings, and nothing is heard.
class NoNotifier final : public CrossProcessNotifier {
public:
    void post(const std::string&) override {}
    ObserverID addObserver(const std::string&, Handler) override { return 0; }
    void removeObserver(ObserverID) override {}
};

// The extension reads as off, and there is nowhere to turn it on.
class NoExtensionSettings final : public FinderExtensionSettings {
public:
    bool isExtensionEnabled() const override { return false; }
    void showExtensionManagementInterface() override {}
};
