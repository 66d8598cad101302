#pragma once
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/LoginItem.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/Signal.h"

class ToolRegistry;

// The first run's choices: which tools to use and whether to start at login,
// and how they are applied. One per process; every launch starts with all
// tools chosen and start at login on. Main thread only.
class Onboarding {
public:
    static constexpr const char* doneKey = "onboarding.done";
    static constexpr const char* showAgainArgument = "--show-onboarding";

    Onboarding(ToolRegistry& registry, Defaults& defaults, LoginItem& loginItem);

    ToolRegistry& registry() const { return registry_; }
    const std::vector<std::string>& chosen() const { return chosen_; }
    bool startAtLogin() const { return startAtLogin_; }
    void setStartAtLogin(bool on);
    bool choiceApplied() const { return choiceApplied_; }

    // True until the onboarding has been completed once.
    bool isNeeded() const;
    bool isChosen(const std::string& id) const;
    // Chooses or unchooses one tool; the list keeps the registry's order and
    // never holds an identifier that no tool has.
    void setChosen(bool on, const std::string& id);
    // The chosen tools that have a first-run setup page, in registry order.
    std::vector<PellomarTool*> toolsWithSteps() const;
    // Makes the registry's enablement equal to the choice.
    void applyChoice();
    // What "Next" on the choose page and an early close do: the choice, then the login item.
    void applyChoiceAndLoginItem();
    void complete();
    // Forgets that the onboarding was done when `arguments` hold "--show-onboarding".
    void showAgainIfAsked(const std::vector<std::string>& arguments);

    Signal<> changed;

private:
    ToolRegistry& registry_;
    Defaults& defaults_;
    LoginItem& loginItem_;
    std::vector<std::string> chosen_;
    bool startAtLogin_ = true;
    bool choiceApplied_ = false;
};
