/*
 * Keeps the settings sidebar's selected tab and maps tabs to pages. The static helpers work on a
 * tool list taken from the registry at the time, so after tools switch on or off a caller
 * recomputes it and passes it to toolsWithOptionsChanged.
 */
#include "PellomarCore/Core/SettingsSelection.h"

#include <algorithm>

#include "PellomarCore/Core/ToolRegistry.h"

void SettingsSelection::setTab(std::string tab) {
    // Setting the same tab again emits nothing.
    if (tab == tab_) return;
    tab_ = std::move(tab);
    changed.emit();
}

std::vector<PellomarTool*> SettingsSelection::toolsWithOptions(const ToolRegistry& registry) {
    std::vector<PellomarTool*> out;
    for (PellomarTool* tool : registry.enabledTools()) {
        if (tool->makeSettings()) out.push_back(tool);  // made only to ask, then dropped
    }
    return out;
}

SettingsSelection::Page SettingsSelection::page(const std::string& tab, const std::vector<PellomarTool*>& toolsWithOptions) {
    if (tab == permissions) return Page::permissions;
    const bool isTool =
        std::any_of(toolsWithOptions.begin(), toolsWithOptions.end(), [&](PellomarTool* tool) { return tool->id() == tab; });
    return isTool ? Page::tool : Page::general;
}

void SettingsSelection::toolsWithOptionsChanged(const std::vector<PellomarTool*>& toolsWithOptions) {
    // "permissions" stays whatever the tools are; a tool tab stays only while that tool still
    // gives options.
    if (tab_ == permissions) return;
    if (page(tab_, toolsWithOptions) == Page::tool) return;
    setTab(general);
}
