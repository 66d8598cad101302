#pragma once
#include <QPointer>

#include "PellomarUpdater/Core/UpdateWindows.h"

class QDialog;
class QLabel;
class QMessageBox;
class QProgressBar;

// The update's windows over Qt widgets: message boxes for the offer and the
// results (plain text only: release notes come from outside), and a small
// progress window that stays on top, with a bar and "Cancel" (Escape too).
// Each window is brought to the front when it opens.
class UpdateDialogs final : public UpdateWindows {
public:
    UpdateDialogs() = default;
    ~UpdateDialogs() override;

    void offer(const std::string& title, const std::string& text, bool canSkip, std::function<void(OfferChoice)> chosen) override;
    void showProgress(const std::string& title, const std::string& windowTitle, std::function<void()> cancel) override;
    void setProgress(double fraction) override;
    void hideProgress() override;
    void installed(const std::string& title, const std::string& text, std::function<void()> restart) override;
    void failed(const std::string& title, const std::string& text, std::function<void(bool downloadManually)> chosen) override;

    // The window open now, for tests and screenshots.
    QDialog* progressWindow() const { return progress_; }
    QProgressBar* progressBar() const { return bar_; }

private:
    QPointer<QDialog> progress_;
    QProgressBar* bar_ = nullptr;
};
