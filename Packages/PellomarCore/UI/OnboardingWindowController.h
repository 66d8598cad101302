#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/Onboarding.h"
#include "PellomarCore/Core/OnboardingPager.h"
#include "PellomarCore/Core/Scheduler.h"

class MotionPreference;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The first-run window's content: the current page over a bar with Back, the
// page dots and the primary button (Return presses it). Pages are built anew
// each time they are shown, so their state starts fresh.
class OnboardingView final : public QWidget {
public:
    OnboardingView(Onboarding& onboarding, Scheduler& scheduler, bool reduceMotion, std::function<void()> close);

    OnboardingPager& pager() { return pager_; }
    QWidget* page() const { return page_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* backButton() const { return back_; }
    // The page dots' accessible text ("Step 2 of 3").
    QString dotsText() const;

private:
    void showPage();
    // The page dots, for the page and the count of pages the choice gives.
    void showDots();
    QWidget* makeWelcomePage();
    QWidget* makeChoosePage();
    QWidget* makeStepPage(PellomarTool& tool);
    QWidget* makeDonePage();

    Onboarding& onboarding_;
    Scheduler& scheduler_;
    bool reduceMotion_;
    std::function<void()> close_;
    OnboardingPager pager_;
    QVBoxLayout* pageHolder_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* dots_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* primary_ = nullptr;
    Subscription pagerChanged_;
    Subscription choiceChanged_;
};

// Owns the first-run window: shown at launch when the onboarding is needed,
// at most once per process. Closing it, by any means, applies the choice if
// "Next" never did, marks the onboarding done and releases the window.
class OnboardingWindowController {
public:
    OnboardingWindowController(Onboarding& onboarding, Scheduler& scheduler, MotionPreference& motion);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    // `arguments`: the program's command line.
    void showIfNeeded(const std::vector<std::string>& arguments);
    void windowWillClose();

    QDialog* window() const { return window_; }
    OnboardingView* view() const;

private:
    Onboarding& onboarding_;
    Scheduler& scheduler_;
    MotionPreference& motion_;
    QPointer<QDialog> window_;
};
