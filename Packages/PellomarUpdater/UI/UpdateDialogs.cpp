/*
 * Builds the update's windows with Qt widgets. The offer, installed and failed windows are
 * separate message boxes made by box(); each deletes itself when closed and passes the clicked
 * button once, through its finished signal, to the caller's callback. The progress window is the
 * one window the object keeps: showProgress replaces any earlier one, setProgress and hideProgress
 * act on it, and the destructor deletes it, with bar_ pointing at its bar. Every window is shown,
 * raised and activated by present().
 */
#include "PellomarUpdater/UI/UpdateDialogs.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarUpdater/Core/UpdaterTexts.h"

using UpdaterTexts::localized;

namespace {
// A message box of the update, deleted when closed, brought to the front.
QMessageBox* box(QMessageBox::Icon icon, const std::string& title, const std::string& text, const char* name) {
    // With no parent, each box is its own top-level window; the title is its main text and the
    // body goes into the informative text.
    auto* message = new QMessageBox(icon, QString(), QString::fromStdString(title));
    message->setObjectName(QString::fromLatin1(name));
    message->setTextFormat(Qt::PlainText);
    // The body is escaped to HTML with newlines turned into <br>, so notes from a manifest keep
    // their line breaks while any markup in them shows as plain text.
    message->setInformativeText(QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    // Because the box deletes itself on close, callers never free it; the finished lambdas use the
    // box as context, so their connections end with it.
    message->setAttribute(Qt::WA_DeleteOnClose);
    // The title reads as the alert's heading.
    if (auto* heading = message->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // A message box sizes itself to its texts and ignores a minimum width: a
    // spacer across its grid keeps it 380 wide, so short texts do not wrap
    // into a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(message->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    AlertTitle::fit(*message);
    return message;
}

void present(QWidget* window) {
    // raise and activateWindow after show bring the window in front of others and give it focus.
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

UpdateDialogs::~UpdateDialogs() {
    // progress_ is a QPointer, so if the window was already destroyed this deletes null, which
    // does nothing.
    delete progress_;
}

void UpdateDialogs::offer(const std::string& title, const std::string& text, bool canSkip,
                          std::function<void(OfferChoice)> chosen) {
    QMessageBox* message = box(QMessageBox::NoIcon, title, text, "updateOffer");
    QPushButton* now = message->addButton(uiText(localized("Update now")), QMessageBox::AcceptRole);
    now->setObjectName(QStringLiteral("updateNow"));
    QPushButton* later = message->addButton(uiText(localized("Later")), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("later"));
    QPushButton* skip = nullptr;
    if (canSkip) {
        skip = message->addButton(uiText(localized("Skip this version")), QMessageBox::DestructiveRole);
        skip->setObjectName(QStringLiteral("skip"));
    }
    message->setDefaultButton(now);
    message->setEscapeButton(later);
    QObject::connect(message, &QMessageBox::finished, message, [message, now, skip, chosen = std::move(chosen)] {
        const auto* clicked = message->clickedButton();
        // "Update now" and "Skip" map to their choices, and anything else, including Escape or
        // closing, means later; the skip check stops a null clickedButton after a close from
        // matching a null skip pointer.
        chosen(clicked == now ? OfferChoice::updateNow : (skip && clicked == skip) ? OfferChoice::skip : OfferChoice::later);
    });
    present(message);
}

void UpdateDialogs::showProgress(const std::string& title, const std::string& windowTitle, std::function<void()> cancel) {
    // Only one progress window exists at a time: the previous one, if any, is deleted first.
    delete progress_;
    auto* window = new QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("updateProgress"));
    window->setWindowTitle(QString::fromStdString(windowTitle));
    window->setFixedSize(380, 108);
    auto* label = new QLabel(QString::fromStdString(title), window);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(20, 22, 340, 20);
    bar_ = new QProgressBar(window);
    bar_->setGeometry(20, 48, 340, 16);
    bar_->setRange(0, 0);  // indeterminate until the first report
    bar_->setTextVisible(false);
    auto* button = new QPushButton(uiText(localized("Cancel")), window);
    button->setObjectName(QStringLiteral("cancel"));
    button->setGeometry(270, 72, 90, 28);
    // Shared by the button and by rejected: calls cancel if one was given, then hides the window
    // but does not delete it; the object keeps it until the next showProgress or its own
    // destruction.
    auto stop = [window, cancel = std::move(cancel)] {
        if (cancel) cancel();
        window->hide();
    };
    QObject::connect(button, &QPushButton::clicked, window, stop);
    // Escape and closing the window mean Cancel too; a plain reject would only hide it.
    QObject::connect(window, &QDialog::rejected, window, stop);
    progress_ = window;
    // Centres the window in its screen's available area; with no screen it goes to the origin.
    window->move(window->screen() ? window->screen()->availableGeometry().center() - window->rect().center() : QPoint());
    present(window);
}

void UpdateDialogs::setProgress(double fraction) {
    // Does nothing before any showProgress or after the window was destroyed; bar_ is used only
    // while its parent window is alive.
    if (!progress_) return;
    bar_->setRange(0, 100);
    // The first report ends the indeterminate state; the value is clamped to 0..1, then scaled and
    // truncated, so 0.42 gives 42, 1.5 gives 100 and -0.1 gives 0.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100));
}

void UpdateDialogs::hideProgress() {
    if (progress_) progress_->hide();
}

void UpdateDialogs::installed(const std::string& title, const std::string& text, std::function<void()> restart) {
    QMessageBox* message = box(QMessageBox::NoIcon, title, text, "updateInstalled");
    message->addButton(uiText(localized("Restart now")), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("restart"));
    // Restart now is the only button, so restart runs whenever the box finishes, if one was given.
    QObject::connect(message, &QMessageBox::finished, message, [restart = std::move(restart)] {
        if (restart) restart();
    });
    present(message);
}

void UpdateDialogs::failed(const std::string& title, const std::string& text, std::function<void(bool downloadManually)> chosen) {
    QMessageBox* message = box(QMessageBox::Warning, title, text, "updateFailed");
    QPushButton* ok = message->addButton(uiText(localized("OK")), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    QPushButton* manually = message->addButton(uiText(localized("Download manually")), QMessageBox::ActionRole);
    manually->setObjectName(QStringLiteral("downloadManually"));
    message->setDefaultButton(ok);
    // Escape and the window's close button mean OK; without an escape button the alert could not be closed.
    message->setEscapeButton(ok);
    QObject::connect(message, &QMessageBox::finished, message, [message, manually, chosen = std::move(chosen)] {
        // A null callback is skipped; the argument is true only when "Download manually" was
        // clicked.
        if (chosen) chosen(message->clickedButton() == manually);
    });
    present(message);
}
