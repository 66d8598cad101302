/*
 * Holds the tools and tracks which are enabled and running. Keeps the panel's category order,
 * hidden set and selection, reads all of these from Defaults at construction and writes each
 * change straight back. The launched flag set by startEnabled decides whether setEnabled also
 * starts or stops a tool. Every mutation ends in notifyChanged, which emits changed and, when the
 * combined indicator differs from the last one, menuBarIndicatorChanged.
 */
#include "PellomarCore/Core/ToolRegistry.h"

#include <algorithm>

namespace {
constexpr const char* categoryOrderKey = "panel.categoryOrder";
constexpr const char* hiddenCategoriesKey = "panel.hiddenCategories";
constexpr const char* selectedCategoryKey = "panel.selectedCategory";

// Reads a stored text list and drops entries that name no category; an absent value yields an
// empty list.
std::vector<ToolCategory> storedCategories(const Defaults& defaults, const char* key) {
    std::vector<ToolCategory> out;
    for (const auto& raw : defaults.textList(key).value_or(std::vector<std::string>{})) {
        if (auto c = ToolCategories::fromRawValue(raw)) out.push_back(*c);
    }
    return out;
}
}  // namespace

ToolRegistry::ToolRegistry(std::vector<std::unique_ptr<PellomarTool>> tools, Defaults& defaults)
    : tools_(std::move(tools)), defaults_(defaults) {
    for (const auto& t : tools_) toolViews_.push_back(t.get());

    // Categories missing from the stored order are appended in declaration order, e.g. a stored
    // [system] becomes [system, finder, files].
    categoryOrder_ = storedCategories(defaults_, categoryOrderKey);
    for (auto c : ToolCategories::allCases) {
        if (std::find(categoryOrder_.begin(), categoryOrder_.end(), c) == categoryOrder_.end()) categoryOrder_.push_back(c);
    }
    // A stored order may name a category twice; the first place counts.
    std::vector<ToolCategory> unique;
    for (auto c : categoryOrder_) {
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
    }
    categoryOrder_ = std::move(unique);

    for (auto c : storedCategories(defaults_, hiddenCategoriesKey)) hidden_.insert(c);

    std::optional<ToolCategory> selected;
    if (auto raw = defaults_.text(selectedCategoryKey)) selected = ToolCategories::fromRawValue(*raw);
    setSelectedCategory(selected);  // also removes a stored text that names no category

    for (auto* tool : toolViews_) {
        enabled_[tool->id()] = isEnabled(tool->id(), defaults_);
        // Each tool's own state change reruns notifyChanged, so the combined indicator is
        // recomputed whenever any tool changes.
        toolSubscriptions_.add(tool->stateChanged.connect([this] { notifyChanged(); }));
    }
    // Taken after enablement is loaded, so later notifications compare against the real starting
    // indicator.
    lastIndicator_ = menuBarIndicator();
}

bool ToolRegistry::isEnabled(const std::string& id, const Defaults& defaults) {
    return defaults.boolean(enabledKey(id)).value_or(true);
}

PellomarTool* ToolRegistry::tool(const std::string& id) const {
    for (auto* t : toolViews_) {
        if (t->id() == id) return t;
    }
    return nullptr;
}

// An unknown id reads as disabled, unlike the static overload, which defaults to true.
bool ToolRegistry::isEnabled(const std::string& id) const {
    auto it = enabled_.find(id);
    return it != enabled_.end() && it->second;
}

std::vector<PellomarTool*> ToolRegistry::enabledTools() const {
    std::vector<PellomarTool*> out;
    for (auto* t : toolViews_) {
        if (isEnabled(t->id())) out.push_back(t);
    }
    return out;
}

void ToolRegistry::setEnabled(bool on, const std::string& id) {
    PellomarTool* target = tool(id);
    if (!target) return;
    // Setting the current value again does nothing: no write, log or notification.
    if (enabled_[id] == on) return;
    enabled_[id] = on;
    defaults_.set(enabledKey(id), on);
    log_.info("Tool %s %s", id, on ? "enabled" : "disabled");
    // Before startEnabled nothing runs, so only the cached flag and the stored value change.
    if (launched_) {
        if (on) {
            startTool(*target);
        } else {
            stopTool(*target);
        }
    }
    notifyChanged();
}

void ToolRegistry::startTool(PellomarTool& tool) {
    // insert reports whether the id was new, so start runs only for a tool that is not running
    // yet.
    if (running_.insert(tool.id()).second) tool.start();
}

void ToolRegistry::stopTool(PellomarTool& tool) {
    if (running_.erase(tool.id()) > 0) tool.stop();
}

void ToolRegistry::startEnabled() {
    launched_ = true;
    for (auto* t : enabledTools()) startTool(*t);
    notifyChanged();
}

// Leaves launched_ set, so a later setEnabled(true) starts that tool right away.
void ToolRegistry::stopAll() {
    for (auto* t : toolViews_) stopTool(*t);
    notifyChanged();
}

std::vector<ToolCategory> ToolRegistry::panelCategories() const {
    std::set<ToolCategory> used;
    for (auto* t : enabledTools()) used.insert(t->category());
    std::vector<ToolCategory> out;
    // Walks categoryOrder_ so tabs keep the user's order; a category shows only if some enabled
    // tool uses it and it is not hidden.
    for (auto c : categoryOrder_) {
        if (used.count(c) && !hidden_.count(c)) out.push_back(c);
    }
    return out;
}

std::optional<ToolCategory> ToolRegistry::visibleSelectedCategory() const {
    const auto visible = panelCategories();
    if (visible.empty()) return std::nullopt;
    if (selectedCategory_ && std::find(visible.begin(), visible.end(), *selectedCategory_) != visible.end()) {
        return selectedCategory_;
    }
    // A selection that is hidden or unused falls back to the first visible tab, and the stored
    // selection is left unchanged.
    return visible.front();
}

void ToolRegistry::setSelectedCategory(std::optional<ToolCategory> category) {
    selectedCategory_ = category;
    if (category) {
        defaults_.set(selectedCategoryKey, ToolCategories::rawValue(*category));
    } else {
        defaults_.remove(selectedCategoryKey);
    }
    notifyChanged();
}

void ToolRegistry::setHidden(bool hidden, ToolCategory category) {
    if (hidden) {
        hidden_.insert(category);
    } else {
        hidden_.erase(category);
    }
    std::vector<std::string> raws;
    for (auto c : hidden_) raws.push_back(ToolCategories::rawValue(c));
    // Sorted by raw text, so the stored list is alphabetical, e.g. files before system.
    std::sort(raws.begin(), raws.end());
    defaults_.set(hiddenCategoriesKey, DefaultsValue::textList(raws));
    notifyChanged();
}

void ToolRegistry::move(ToolCategory category, int offset) {
    auto it = std::find(categoryOrder_.begin(), categoryOrder_.end(), category);
    if (it == categoryOrder_.end()) return;
    const long length = static_cast<long>(categoryOrder_.size());
    const long position = it - categoryOrder_.begin();
    categoryOrder_.erase(it);
    // The category is erased before clamping, so large offsets stop at either end; e.g. moving
    // finder by 5 in [finder, files, system] gives target 2 and [files, system, finder].
    const long target = std::clamp(position + offset, 0L, length - 1);
    categoryOrder_.insert(categoryOrder_.begin() + target, category);
    std::vector<std::string> raws;
    for (auto c : categoryOrder_) raws.push_back(ToolCategories::rawValue(c));
    defaults_.set(categoryOrderKey, DefaultsValue::textList(raws));
    notifyChanged();
}

std::vector<PermissionUse> ToolRegistry::permissionUses() const {
    std::vector<PermissionUse> out;
    for (auto* t : enabledTools()) {
        auto uses = t->permissionUses();
        out.insert(out.end(), uses.begin(), uses.end());
    }
    return out;
}

bool ToolRegistry::handleIconDrop(const DropPayload& payload) {
    for (auto* t : enabledTools()) {
        // The first enabled tool that accepts the drop takes it; later tools never see it.
        if (t->handleIconDrop(payload)) return true;
    }
    return false;
}

MenuBarIndicator ToolRegistry::menuBarIndicator() const {
    bool fill = false;
    bool dot = false;
    for (auto* t : enabledTools()) {
        const auto i = t->menuBarIndicator();
        // Parts combine across tools: one tool filled and another with a dot yields filledWithDot.
        fill = fill || i == MenuBarIndicator::filled || i == MenuBarIndicator::filledWithDot;
        dot = dot || i == MenuBarIndicator::dot || i == MenuBarIndicator::filledWithDot;
    }
    if (fill && dot) return MenuBarIndicator::filledWithDot;
    if (fill) return MenuBarIndicator::filled;
    if (dot) return MenuBarIndicator::dot;
    return MenuBarIndicator::none;
}

void ToolRegistry::notifyChanged() {
    changed.emit();
    const auto now = menuBarIndicator();
    if (now != lastIndicator_) {
        lastIndicator_ = now;
        menuBarIndicatorChanged.emit(now);
    }
}
