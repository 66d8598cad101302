/*
 * Each UpdateWindows call is recorded as a line of text in `shown`, and the callback it was handed
 * is kept, so a test moves the update flow on by calling answerOffer, cancel, restart or
 * answerFailure itself. A later window of the same kind replaces the stored callback. Fractions
 * from setProgress pile up in `progress` in call order, and progressVisible follows showProgress
 * and hideProgress.
 */
#pragma once
#include <string>
#include <vector>

#include "PellomarUpdater/Core/UpdateWindows.h"

// The update's windows as a list of what was shown; a test answers the one
// open by calling its stored callback.
class FakeUpdateWindows final : public UpdateWindows {
public:
    std::vector<std::string> shown;  // "offer: title / text [skip]", "progress: title", "installed: ...", "failed: ..."
    std::function<void(OfferChoice)> answerOffer;
    std::function<void()> cancel;
    std::function<void()> restart;
    std::function<void(bool)> answerFailure;
    std::vector<double> progress;
    bool progressVisible = false;

    void offer(const std::string& title, const std::string& text, bool canSkip,
               std::function<void(OfferChoice)> chosen) override {
        // " [skip]" is appended only when canSkip is true, so an expected string also pins down
        // whether skipping was offered.
        shown.push_back("offer: " + title + " / " + text + (canSkip ? " [skip]" : ""));
        answerOffer = std::move(chosen);
    }
    // Only the title is recorded; the progress window's text is dropped.
    void showProgress(const std::string& title, const std::string&, std::function<void()> onCancel) override {
        shown.push_back("progress: " + title);
        cancel = std::move(onCancel);
        progressVisible = true;
    }
    void setProgress(double fraction) override { progress.push_back(fraction); }
    void hideProgress() override { progressVisible = false; }
    void installed(const std::string& title, const std::string& text, std::function<void()> onRestart) override {
        shown.push_back("installed: " + title + " / " + text);
        restart = std::move(onRestart);
    }
    void failed(const std::string& title, const std::string& text, std::function<void(bool)> chosen) override {
        shown.push_back("failed: " + title + " / " + text);
        answerFailure = std::move(chosen);
    }
};
