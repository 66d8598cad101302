/*
 * Holds onboarding choices (the tools to enable and whether to start at login) until they are
 * applied, and emits changed on each real change. The chosen list stays in registry order.
 * applyChoice writes it into the registry. Completion is a boolean in defaults that
 * showAgainIfAsked removes.
 */
#include "PellomarCore/Core/Onboarding.h"

#include <algorithm>
#include <set>

#include "PellomarCore/Core/ToolRegistry.h"

Onboarding::Onboarding(ToolRegistry& registry, Defaults& defaults, LoginItem& loginItem)
    : registry_(registry), defaults_(defaults), loginItem_(loginItem) {
    // Every registered tool starts chosen.
    for (PellomarTool* tool : registry_.tools()) chosen_.push_back(tool->id());
}

void Onboarding::setStartAtLogin(bool on) {
    if (on == startAtLogin_) return;
    startAtLogin_ = on;
    changed.emit();
}

bool Onboarding::isNeeded() const {
    // A missing key or a false value means onboarding is still needed.
    return defaults_.boolean(doneKey) != true;
}

bool Onboarding::isChosen(const std::string& id) const {
    return std::find(chosen_.begin(), chosen_.end(), id) != chosen_.end();
}

void Onboarding::setChosen(bool on, const std::string& id) {
    // The list is rebuilt through a set and then in registry order, so duplicates vanish and
    // identifiers outside the registry are dropped. Choosing an unknown id leaves the list equal
    // and emits nothing.
    std::set<std::string> set(chosen_.begin(), chosen_.end());
    if (on)
        set.insert(id);
    else
        set.erase(id);
    std::vector<std::string> next;
    for (PellomarTool* tool : registry_.tools()) {
        if (set.count(tool->id())) next.push_back(tool->id());
    }
    if (next == chosen_) return;
    chosen_ = std::move(next);
    changed.emit();
}

std::vector<PellomarTool*> Onboarding::toolsWithSteps() const {
    std::vector<PellomarTool*> out;
    for (PellomarTool* tool : registry_.tools()) {
        if (isChosen(tool->id()) && tool->makeOnboardingStep()) out.push_back(tool);
    }
    return out;
}

void Onboarding::applyChoice() {
    // changed fires only on the first apply; later calls only set the registry again.
    if (!choiceApplied_) {
        choiceApplied_ = true;
        changed.emit();
    }
    // Every registered tool is set, so those not chosen are disabled.
    for (PellomarTool* tool : registry_.tools()) registry_.setEnabled(isChosen(tool->id()), tool->id());
}

void Onboarding::applyChoiceAndLoginItem() {
    applyChoice();
    // The login item is set after the tools; a failure there is only logged.
    loginItem_.set(startAtLogin_);
}

void Onboarding::complete() {
    defaults_.set(doneKey, DefaultsValue(true));
}

void Onboarding::showAgainIfAsked(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), showAgainArgument) != arguments.end()) defaults_.remove(doneKey);
}
