#pragma once
#include <string>
#include <vector>

#include "PellomarCore/Core/Onboarding.h"

// The first-run window's page order: welcome, choose, one setup page per
// chosen tool that has one, done. The setup pages follow the choice made at
// the last "Next" on the choose page. Main thread only.
class OnboardingPager {
public:
    enum class Kind { welcome, choose, step, done };

    explicit OnboardingPager(Onboarding& onboarding) : onboarding_(onboarding) {}

    int page() const { return page_; }
    // Until the choose page's "Next", the setup pages counted are those the
    // current choice gives, so that the count does not grow on the way.
    int count() const;
    Kind kind() const;
    // The tool of the current setup page; null on the other pages.
    PellomarTool* stepTool() const;
    // "Get started", "Next" or "Begin", in English (the key of the lookup).
    const char* primaryTitle() const;
    bool hasBack() const { return kind() == Kind::choose || kind() == Kind::step; }

    // The primary button. True when the window is to close (on the done page).
    bool next();
    void back();

    Signal<> changed;

private:
    Onboarding& onboarding_;
    int page_ = 0;
    std::vector<PellomarTool*> steps_;
};
