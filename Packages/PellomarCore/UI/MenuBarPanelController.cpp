#include "PellomarCore/UI/MenuBarPanelController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/UI/SecondaryWindows.h"

namespace {
constexpr int screenMargin = 6;
constexpr int buttonGap = 2;
constexpr qreal cornerRadius = 12;

QString frameText(const QRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
}  // namespace

// The panel's window: frameless, above other windows, able to take the focus
// (its content has buttons, tabs and text fields). Its size follows its
// content's fitting size a turn after the content asks, placed again for the
// new size where it has a place to keep, else keeping its top-left corner.
class MenuBarPanel final : public QWidget {
public:
    MenuBarPanel(std::unique_ptr<QWidget> content, bool translucent)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
          translucent_(translucent) {
        setObjectName(QStringLiteral("MenuBarPanel"));
        setAttribute(Qt::WA_DeleteOnClose);
        if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // The window never sizes itself from its layout: the resize rule does.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        if (content) layout->addWidget(content.release());
        resize(fittingSize());
    }

    QSize fittingSize() const {
        QLayout* l = layout();
        l->activate();
        QSize size = l->sizeHint();
        if (l->hasHeightForWidth()) size.setHeight(l->totalHeightForWidth(size.width()));
        return size.expandedTo(QSize(1, 1));
    }

    // Where the panel goes for a size; set while it is shown at the tray icon.
    std::function<QPoint(QSize)> placeFor;
    std::function<void()> onDeactivate;
    // Escape pressed anywhere in the panel that its focused control left unused.
    std::function<void()> onEscape;
    // Called once, when the window manager has made the panel the active window.
    std::function<void()> onActivate;
    // The line that says where the panel was shown, written once: when the panel
    // became active, or when it closes without having become active.
    std::function<void(bool key)> logShown;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            // Never inside the layout pass itself: a later turn takes the new size.
            QPointer<MenuBarPanel> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->applyFittingSize();
            });
        } else if (event->type() == QEvent::WindowActivate && logShown) {
            auto log = std::exchange(logShown, nullptr);
            log(true);
        } else if (event->type() == QEvent::WindowDeactivate && onDeactivate) {
            QTimer::singleShot(0, this, [callback = onDeactivate] { callback(); });
        }
        return QWidget::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape) {
            // A turn later: closing the panel deletes the widget whose event this is.
            QTimer::singleShot(0, this, [callback = onEscape] { callback(); });
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = palette().color(QPalette::Window);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.2f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        if (translucent_) {
            painter.drawRoundedRect(area, cornerRadius, cornerRadius);
        } else {
            painter.drawRect(area);
        }
    }

private:
    void applyFittingSize() {
        const QSize size = fittingSize();
        if (size == this->size()) return;
        setGeometry(QRect(placeFor ? placeFor(size) : geometry().topLeft(), size));
        repaint();
    }

    bool translucent_;
};

MenuBarPanelController::MenuBarPanelController(NotificationCenter& center, std::unique_ptr<PanelDesktop> desktop,
                                               ProgramWindows* windows)
    : desktop_(std::move(desktop)), windows_(windows) {
    // The observation is a member: it ends with the controller.
    hideRequest_ = center.observe(ShellNotifications::pellomarHidePanel, [this](const std::any&) { hide(); });
}

MenuBarPanelController::~MenuBarPanelController() {
    clickMonitor_.reset();
    if (panel_) {
        panel_->onDeactivate = nullptr;
        delete panel_.data();
    }
}

QWidget* MenuBarPanelController::panelWindow() const {
    return panel_.data();
}

QPoint MenuBarPanelController::placement(const QRect& button, const QRect& visible, const QRect& screen, QSize size) {
    const int w = size.width();
    const int h = size.height();
    int x = button.x() + button.width() / 2 - w / 2;
    x = std::max(x, visible.left() + screenMargin);
    x = std::min(x, visible.x() + visible.width() - w - screenMargin);
    const bool trayAtBottom = button.center().y() > screen.center().y();
    int y = trayAtBottom ? button.top() - buttonGap - h : button.y() + button.height() + buttonGap;
    // A desktop panel taller than the icon (the icon sits in its middle) keeps
    // its strip: the panel stays inside the free area, which window managers
    // enforce anyway by moving it back.
    if (trayAtBottom) {
        y = std::min(y, visible.y() + visible.height() - h);
    } else {
        y = std::max(y, visible.y());
    }
    return QPoint(x, y);
}

void MenuBarPanelController::toggle(const StatusItemButton* from, std::unique_ptr<QWidget> rootView) {
    // A panel minimized by the window manager counts as hidden: the click shows one.
    if (panel_ && panel_->isVisible() && !panel_->isMinimized()) {
        hide();
        return;
    }
    show(from, std::move(rootView));
}

void MenuBarPanelController::show(const StatusItemButton* from, std::unique_ptr<QWidget> rootView) {
    if (panel_) {
        // A panel that was made but never came on screen is replaced.
        clickMonitor_.reset();
        if (panel_->logShown) std::exchange(panel_->logShown, nullptr)(false);
        delete panel_.data();
    }
    const bool fade = desktop_ && desktop_->hasCompositor();
    auto* panel = new MenuBarPanel(std::move(rootView), fade);
    SecondaryWindows::keepOutOfTaskbars(*panel, windows_);
    const QSize size = panel->size();

    QPoint origin(0, 0);
    anchor_ = from;
    if (const auto button = from ? from->screenRect() : std::nullopt) {
        QScreen* screen = QGuiApplication::screenAt(button->center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : *button;
        const QRect whole = screen ? screen->geometry() : *button;
        // A panel that grows or shrinks while open stays at the icon: under
        // a tray at the top it keeps its top edge, over one at the bottom its
        // bottom edge.
        panel->placeFor = [button = *button, visible, whole](QSize fitted) { return placement(button, visible, whole, fitted); };
        origin = panel->placeFor(size);
    }
    panel->move(origin);
    panel->onEscape = [this, panel = QPointer<MenuBarPanel>(panel)] {
        if (panel && panel == panel_) hide();
    };

    if (fade) panel->setWindowOpacity(0.0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    if (desktop_) desktop_->present(panel->winId());
    if (fade) {
        auto* animation = new QPropertyAnimation(panel, "windowOpacity", panel);
        animation->setDuration(fadeInMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    panel_ = panel;
    // Activation is the window manager's answer and comes later: the line is
    // written when it came, or when the panel goes without it.
    panel->logShown = [log = log_, frame = frameText(panel->geometry()).toStdString()](bool key) {
        log.info("Home panel shown at %s, key: %d", frame, key);
    };
    if (panel->isActiveWindow()) std::exchange(panel->logShown, nullptr)(true);

    if (desktop_) {
        clickMonitor_ = desktop_->watchButtonPresses([this](int x, int y) {
            // Acted on a turn later, outside the watcher's own dispatch.
            QTimer::singleShot(0, &context_, [this, x, y] { outsidePress(x, y); });
        });
    }
    if (!clickMonitor_.isConnected()) {
        // Without a watch on the whole screen, losing the focus closes the panel.
        // The destructor clears this call-back before the controller is gone.
        panel->onDeactivate = [this, panel = QPointer<MenuBarPanel>(panel)] {
            if (panel && panel == panel_) hide();
        };
    }
}

void MenuBarPanelController::hide() {
    clickMonitor_.reset();
    if (!panel_) return;
    QPointer<MenuBarPanel> panel = panel_;
    panel_.clear();
    anchor_ = nullptr;
    panel->onDeactivate = nullptr;
    panel->onEscape = nullptr;
    if (panel->logShown) std::exchange(panel->logShown, nullptr)(false);
    // A fade-in still running would fight the fade-out.
    for (auto* running : panel->findChildren<QPropertyAnimation*>()) running->stop();
    if (desktop_ && desktop_->hasCompositor() && panel->isVisible()) {
        auto* animation = new QPropertyAnimation(panel.data(), "windowOpacity", panel.data());
        animation->setDuration(fadeOutMs);
        animation->setStartValue(panel->windowOpacity());
        animation->setEndValue(0.0);
        QObject::connect(animation, &QPropertyAnimation::finished, panel.data(), [panel] {
            if (panel) panel->close();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        panel->close();
    }
}

void MenuBarPanelController::outsidePress(int x, int y) {
    if (!panel_) return;
    if (isInsidePanel(QPoint(x, y))) return;
    hide();
}

bool MenuBarPanelController::isInsidePanel(const QPoint& point) const {
    if (panel_ && panel_->frameGeometry().contains(point)) return true;
    // A press on the icon is the icon's click, which toggles the panel.
    if (anchor_) {
        if (auto rect = anchor_->screenRect(); rect && rect->contains(point)) return true;
    }
    // Windows the panel opened itself (a list that drops down, a question it
    // asks) are part of it. Every other window, the program's own included,
    // is outside: a popup at a tray icon closes on any click elsewhere.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == panel_ || !w->frameGeometry().contains(point)) continue;
        for (QWidget* owner = w->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == panel_) return true;
        }
    }
    return false;
}
