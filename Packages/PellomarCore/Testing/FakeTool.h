#pragma once
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/ToolRegistry.h"

// A tool for registry and shell tests: counts its start and stop calls, shows
// whatever indicator and permission uses the test sets, takes drops on request.
class FakeTool : public PellomarTool {
public:
    FakeTool(std::string id, ToolCategory category, PermissionServices permissions = {})
        : PellomarTool(permissions), id_(std::move(id)), category_(category) {}

    std::string id() const override { return id_; }
    std::string name() const override {
        ++textReads;
        return id_;
    }
    std::string summary() const override {
        ++textReads;
        return "A tool for tests";
    }
    std::string symbolName() const override {
        ++textReads;
        return "star";
    }
    ToolCategory category() const override { return category_; }
    std::vector<PermissionUse> permissionUses() const override { return uses; }
    MenuBarIndicator menuBarIndicator() const override { return indicator; }
    void start() override {
        ++starts;
        log.push_back("start");
    }
    void stop() override {
        ++stops;
        log.push_back("stop");
    }
    ViewPtr makeStatus() override { return {}; }
    ViewPtr makeControl() override { return {}; }
    ViewPtr makeMain() override { return {}; }
    std::vector<std::string> helpSteps() const override { return {}; }
    bool handleIconDrop(const DropPayload& payload) override {
        ++dropsOffered;
        lastDrop = payload;
        return takesDrops;
    }

    void setIndicator(MenuBarIndicator i) {
        indicator = i;
        stateChanged.emit();
    }

    mutable int textReads = 0;  // name, summary and symbol, read
    int starts = 0;
    int stops = 0;
    int dropsOffered = 0;
    bool takesDrops = false;
    DropPayload lastDrop;
    std::vector<std::string> log;
    MenuBarIndicator indicator = MenuBarIndicator::none;
    std::vector<PermissionUse> uses;

private:
    std::string id_;
    ToolCategory category_;
};

// The ten identifiers and categories of the program's tool list, in list order.
inline std::vector<std::pair<std::string, ToolCategory>> programToolList() {
    return {{"newFile", ToolCategory::finder},       {"handySettings", ToolCategory::finder},
            {"shelf", ToolCategory::files},          {"keepAwake", ToolCategory::system},
            {"shortcutGuide", ToolCategory::system}, {"showDesktop", ToolCategory::system},
            {"lockWhenAway", ToolCategory::system},  {"windowSnap", ToolCategory::system},
            {"finderKeys", ToolCategory::finder},    {"appearanceSchedule", ToolCategory::system}};
}

// The program's ten tools as fakes of type T, in list order; `fakes` finds each by its identifier.
template <typename T = FakeTool>
std::vector<std::unique_ptr<PellomarTool>> makeProgramTools(std::map<std::string, T*>& fakes) {
    std::vector<std::unique_ptr<PellomarTool>> tools;
    for (const auto& [id, category] : programToolList()) {
        auto tool = std::make_unique<T>(id, category);
        fakes[id] = tool.get();
        tools.push_back(std::move(tool));
    }
    return tools;
}

// Leaves exactly the tools `ids` enabled.
inline void enableOnly(ToolRegistry& registry, std::initializer_list<const char*> ids) {
    for (auto* tool : registry.tools()) registry.setEnabled(false, tool->id());
    for (auto id : ids) registry.setEnabled(true, id);
}
