/*
 * Owns the selection that the MainView follows, and sets a requested page there before building or
 * raising the window. The window, with a tray note over the view, is made on the first show, and
 * every later show only brings it to the front.
 */
#include "PellomarCore/UI/MainWindowController.h"

#include <QVBoxLayout>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

MainWindowController::MainWindowController(ToolRegistry& registry, MainActions actions, NotificationCenter& notifications)
    : registry_(registry), actions_(std::move(actions)) {
    // A request whose object is not a text opens the window as it was.
    openRequest_ = notifications.observe(ShellNotifications::pellomarOpenMain,
                                         [this](const std::any& object) { show(WindowKit::textObject(object)); });
}

// The window has no parent, so nothing else deletes it. The QPointer is null if the window was
// already destroyed, and deleting null does nothing.
MainWindowController::~MainWindowController() {
    delete window_;
}

void MainWindowController::show(const std::optional<std::string>& page) {
    // The page is set before the window exists, so the view's first refresh already shows it.
    if (page) selection_.open(*page, registry_.enabledTools());
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName(QStringLiteral("MainWindow"));
        window_->setWindowTitle(QStringLiteral("Pellomar Kit"));
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        note_ =
            new QLabel(uiText(localized("The Pellomar Kit icon needs a system tray, and this desktop has none. "
                                        "On GNOME, the AppIndicator extension gives it one.")));
        note_->setObjectName(QStringLiteral("MainWindowNote"));
        note_->setWordWrap(true);
        note_->setContentsMargins(16, 10, 16, 10);
        // Uses the flag that setTrayNote stored, so a call made before the first show still
        // applies.
        note_->setVisible(trayNote_);
        layout->addWidget(note_);
        layout->addWidget(new MainView(registry_, selection_, actions_), 1);
        WindowKit::placeOnScreen(*window_, QSize(1160, 720), QSize(MainView::minimumWidth, 600));
    }
    WindowKit::bringToFront(*window_);
}

void MainWindowController::setTrayNote(bool shown) {
    trayNote_ = shown;
    if (note_) note_->setVisible(shown);
}
