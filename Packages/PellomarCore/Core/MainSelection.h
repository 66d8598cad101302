#pragma once
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/ToolCategory.h"

// What the main window shows: the chosen tab (none = Welcome) and what the
// right-hand pane shows (none = nothing chosen, "help", or a tool identifier).
// Lasts as long as the process; assigning the current value again notifies
// nobody. Main thread only.
class MainSelection {
public:
    static constexpr const char* helpPage = "help";

    std::optional<ToolCategory> tab() const { return tab_; }
    void setTab(std::optional<ToolCategory> tab);
    const std::optional<std::string>& detail() const { return detail_; }
    void setDetail(std::optional<std::string> detail);

    // Opens `page`: "help" shows the help page and keeps the tab; the
    // identifier of one of `tools` chooses its category and the tool; anything
    // else (the empty text included) goes back to the welcome page with nothing chosen.
    void open(const std::string& page, const std::vector<PellomarTool*>& tools);

    // The detail as the pages show it: "help" or the identifier of one of
    // `tools`, else none (a tool that was disabled meanwhile shows nothing).
    std::optional<std::string> effectiveDetail(const std::vector<PellomarTool*>& tools) const;
    // The category whose tools the middle column lists: the tab when it is
    // one of `panelCategories`, else none (the welcome page).
    std::optional<ToolCategory> shownCategory(const std::vector<ToolCategory>& panelCategories) const;

    Signal<> tabChanged;
    Signal<> detailChanged;

private:
    std::optional<ToolCategory> tab_;
    std::optional<std::string> detail_;
};

// The mark on a tool's tile: attention wins over active.
enum class TileBadge { active, attention };
std::optional<TileBadge> tileBadge(const PellomarTool& tool);
