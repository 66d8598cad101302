#pragma once
#include <string>
#include <vector>

#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/Signal.h"

class ToolRegistry;

// The settings window's chosen sidebar entry: "general", "permissions" or a
// tool identifier. Any text is accepted; one that names no page shows the
// General page. Not stored across launches. Main thread only.
class SettingsSelection {
public:
    static constexpr const char* general = "general";
    static constexpr const char* permissions = "permissions";

    const std::string& tab() const { return tab_; }
    void setTab(std::string tab);

    // The tools that get a sidebar entry: the enabled ones, in list order, that give a settings page.
    static std::vector<PellomarTool*> toolsWithOptions(const ToolRegistry& registry);

    // The page a tab shows among `toolsWithOptions`.
    enum class Page { general, permissions, tool };
    static Page page(const std::string& tab, const std::vector<PellomarTool*>& toolsWithOptions);

    // The tools with options changed (a tool was switched on or off): a tab
    // that is neither one of them nor "permissions" goes back to "general".
    void toolsWithOptionsChanged(const std::vector<PellomarTool*>& toolsWithOptions);

    Signal<> changed;

private:
    std::string tab_ = general;
};
