#include "PellomarCore/UI/SecondaryWindows.h"

#include <QEvent>
#include <QWidget>
#include <functional>
#include <utility>

#include "PellomarCore/Core/ProgramWindows.h"

namespace {
// Calls `apply` with the window's id on each show event: Qt sends it after the
// native window exists and before it maps the window.
class BeforeEachMap final : public QObject {
public:
    BeforeEachMap(QWidget& window, std::function<void(ProgramWindows::NativeWindow)> apply)
        : QObject(&window), apply_(std::move(apply)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto& window = static_cast<QWidget&>(*watched);
            if (window.isWindow()) apply_(ProgramWindows::NativeWindow(window.winId()));
        }
        return false;
    }

private:
    std::function<void(ProgramWindows::NativeWindow)> apply_;
};
}  // namespace

namespace SecondaryWindows {
void keepOutOfTaskbars(QWidget& window, ProgramWindows* windows) {
    if (windows) new BeforeEachMap(window, [windows](ProgramWindows::NativeWindow id) { windows->keepOutOfTaskbars(id); });
}

void showOnEveryWorkspace(QWidget& window, ProgramWindows* windows) {
    if (windows) new BeforeEachMap(window, [windows](ProgramWindows::NativeWindow id) { windows->showOnEveryWorkspace(id); });
}
}  // namespace SecondaryWindows
