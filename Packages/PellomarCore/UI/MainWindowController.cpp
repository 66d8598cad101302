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

MainWindowController::~MainWindowController() {
    delete window_;
}

void MainWindowController::show(const std::optional<std::string>& page) {
    if (page) selection_.open(*page, registry_.enabledTools());
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName(QStringLiteral("MainWindow"));
        window_->setWindowTitle(QStringLiteral("Pellomar Kit"));
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MainView(registry_, selection_, actions_));
        WindowKit::placeOnScreen(*window_, QSize(1160, 720), QSize(1000, 600));
    }
    WindowKit::bringToFront(*window_);
}
