#pragma once
#include "PellomarCore/Core/Workspace.h"

// The desktop's handlers over the XDG tools: `xdg-mime` names the program set
// up for a kind of link, Qt's desktop services (xdg-open) open links, and a
// desktop entry's Exec line is started as an argument list, never through a shell.
class XdgWorkspace final : public Workspace {
public:
    bool hasHandler(const std::string& scheme) const override;
    bool opensType(const std::string& mimeType) const override;
    bool open(const std::string& url) override;
    bool launch(const std::string& desktopEntryPath) override;
};
