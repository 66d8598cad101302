/*
 * Keeps the main window's tab and detail, and each setter emits its signal only on a real change.
 * open turns a page identifier into both. The read-only helpers filter the stored values against
 * the tools and categories the caller passes, without changing them.
 */
#include "PellomarCore/Core/MainSelection.h"

#include <algorithm>

void MainSelection::setTab(std::optional<ToolCategory> tab) {
    if (tab == tab_) return;
    tab_ = tab;
    tabChanged.emit();
}

void MainSelection::setDetail(std::optional<std::string> detail) {
    if (detail == detail_) return;
    detail_ = std::move(detail);
    detailChanged.emit();
}

void MainSelection::open(const std::string& page, const std::vector<PellomarTool*>& tools) {
    if (page == helpPage) {
        // Help leaves the tab as it is.
        setDetail(std::string(helpPage));
        return;
    }
    const auto found = std::find_if(tools.begin(), tools.end(), [&](PellomarTool* tool) { return tool->id() == page; });
    if (found != tools.end()) {
        // The tab is set first, so tabChanged observers run before the detail changes.
        setTab((*found)->category());
        setDetail(page);
    } else {
        setTab(std::nullopt);
        setDetail(std::nullopt);
    }
}

std::optional<std::string> MainSelection::effectiveDetail(const std::vector<PellomarTool*>& tools) const {
    if (!detail_) return std::nullopt;
    // The stored detail is never cleared here, so a tool that reappears in `tools` shows again.
    if (*detail_ == helpPage) return detail_;
    for (PellomarTool* tool : tools) {
        if (tool->id() == *detail_) return detail_;
    }
    return std::nullopt;
}

std::optional<ToolCategory> MainSelection::shownCategory(const std::vector<ToolCategory>& panelCategories) const {
    if (tab_ && std::find(panelCategories.begin(), panelCategories.end(), *tab_) != panelCategories.end()) return tab_;
    return std::nullopt;
}

std::optional<TileBadge> tileBadge(const PellomarTool& tool) {
    // Attention is checked first, so a tool that needs attention and is active shows attention.
    if (tool.needsAttention()) return TileBadge::attention;
    if (tool.isActive()) return TileBadge::active;
    return std::nullopt;
}
