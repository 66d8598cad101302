#pragma once
#include <functional>
#include <string>

// The windows of an update, shown by the controller on the main thread. Each
// answer arrives later, through its callback, on the main thread; the program
// shows them over Qt widgets, tests answer them as a user would.
class UpdateWindows {
public:
    enum class OfferChoice { updateNow, later, skip };

    virtual ~UpdateWindows() = default;
    // The offer of a release: "Update now", "Later" and, when `canSkip`, "Skip this version".
    virtual void offer(const std::string& title, const std::string& text, bool canSkip,
                       std::function<void(OfferChoice)> chosen) = 0;
    // The progress window: a title, a bar (indeterminate until the first
    // fraction) and "Cancel", which calls `cancel` and hides the window at once.
    virtual void showProgress(const std::string& title, const std::string& windowTitle, std::function<void()> cancel) = 0;
    virtual void setProgress(double fraction) = 0;
    virtual void hideProgress() = 0;
    // The installed alert, one button "Restart now".
    virtual void installed(const std::string& title, const std::string& text, std::function<void()> restart) = 0;
    // The warning "Could not update" with "OK" and "Download manually" (then `downloadManually` is true).
    virtual void failed(const std::string& title, const std::string& text, std::function<void(bool downloadManually)> chosen) = 0;
};
