/*
 * Steps the first-run window through its pages with page_ as the only cursor, and takes the setup
 * tools into steps_ when "Next" leaves the choose page. kind() and count() derive from both, so
 * next() must refresh steps_ before moving on.
 */
#include "PellomarCore/Core/OnboardingPager.h"

int OnboardingPager::count() const {
    // On welcome and choose the count follows the live choice; later it follows the snapshot.
    // Example: two setup tools give 2 + 3 = 5 pages, done at index 4.
    const std::size_t steps = page_ <= 1 ? onboarding_.toolsWithSteps().size() : steps_.size();
    return static_cast<int>(steps) + 3;
}

OnboardingPager::Kind OnboardingPager::kind() const {
    if (page_ == 0) return Kind::welcome;
    if (page_ == 1) return Kind::choose;
    if (page_ == count() - 1) return Kind::done;
    return Kind::step;
}

PellomarTool* OnboardingPager::stepTool() const {
    // page_ - 2 skips welcome and choose; step pages are reached only through next(), which filled
    // steps_ first.
    return kind() == Kind::step ? steps_[static_cast<std::size_t>(page_ - 2)] : nullptr;
}

const char* OnboardingPager::primaryTitle() const {
    switch (kind()) {
        case Kind::welcome:
            return "Get started";
        case Kind::done:
            return "Begin";
        default:
            return "Next";
    }
}

bool OnboardingPager::next() {
    if (kind() == Kind::choose) {
        onboarding_.applyChoiceAndLoginItem();
        steps_ = onboarding_.toolsWithSteps();
    }
    if (kind() == Kind::done) return true;
    ++page_;
    changed.emit();
    return false;
}

void OnboardingPager::back() {
    if (!hasBack()) return;
    --page_;
    changed.emit();
}
