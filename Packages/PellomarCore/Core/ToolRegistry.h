#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/Signal.h"

// Owns the tool list and what surrounds it: which tools the user enabled, which
// run, and how the panel groups them into tabs. The only caller of a tool's
// start() and stop(). Main thread only.
class ToolRegistry {
public:
    ToolRegistry(std::vector<std::unique_ptr<PellomarTool>> tools, Defaults& defaults);
    ToolRegistry(const ToolRegistry&) = delete;
    ToolRegistry& operator=(const ToolRegistry&) = delete;

    // The stored enablement of a tool in `defaults`, without a registry: true
    // when the key is absent or holds anything that is not a Boolean.
    static bool isEnabled(const std::string& id, const Defaults& defaults);
    static std::string enabledKey(const std::string& id) { return "tool." + id + ".enabled"; }

    const std::vector<PellomarTool*>& tools() const { return toolViews_; }
    PellomarTool* tool(const std::string& id) const;
    Defaults& defaults() const { return defaults_; }

    bool isEnabled(const std::string& id) const;
    std::vector<PellomarTool*> enabledTools() const;
    void setEnabled(bool on, const std::string& id);
    bool isRunning(const std::string& id) const { return running_.count(id) > 0; }
    bool isLaunched() const { return launched_; }

    void startEnabled();
    void stopAll();

    std::vector<ToolCategory> panelCategories() const;
    std::optional<ToolCategory> visibleSelectedCategory() const;
    std::optional<ToolCategory> selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(std::optional<ToolCategory> category);
    const std::vector<ToolCategory>& categoryOrder() const { return categoryOrder_; }
    bool isHidden(ToolCategory category) const { return hidden_.count(category) > 0; }
    void setHidden(bool hidden, ToolCategory category);
    void move(ToolCategory category, int offset);

    std::vector<PermissionUse> permissionUses() const;
    bool handleIconDrop(const DropPayload& payload);
    MenuBarIndicator menuBarIndicator() const;

    // Emitted on every change of what the registry shows: enablement, running
    // tools, tabs, selection, and any tool's own state.
    Signal<> changed;
    // Emitted when the combined indicator takes a new value.
    Signal<MenuBarIndicator> menuBarIndicatorChanged;

private:
    void startTool(PellomarTool& tool);
    void stopTool(PellomarTool& tool);
    void notifyChanged();

    std::vector<std::unique_ptr<PellomarTool>> tools_;
    std::vector<PellomarTool*> toolViews_;
    Defaults& defaults_;  // the shared suite, owned by the composition root
    std::map<std::string, bool> enabled_;
    std::set<std::string> running_;
    bool launched_ = false;
    std::vector<ToolCategory> categoryOrder_;
    std::set<ToolCategory> hidden_;
    std::optional<ToolCategory> selectedCategory_;
    MenuBarIndicator lastIndicator_ = MenuBarIndicator::none;
    SubscriptionBag toolSubscriptions_;
    Log log_{LogCategory::tools};
};
