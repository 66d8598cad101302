#pragma once
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PanelDesktop.h"
#include "PellomarCore/Core/Signal.h"

class ProgramWindows;
class StatusItemButton;
class MenuBarPanel;

// Owns the small frameless panel that drops down under the tray icon: builds a
// fresh panel around the view it is given, places it at the icon, fades it in
// and out where a compositor runs, keeps it at the icon while its content
// grows or shrinks, and closes it on a click anywhere but in the panel and on
// the icon (the program's other windows included), on Escape, on the
// hide-panel notification and on toggle. Main thread only; lives as long as
// the program.
class MenuBarPanelController {
public:
    // `desktop` gives fading and the outside-click watch; without it the panel
    // shows and hides at once and closes when it loses the focus. `windows`
    // keeps the panel out of taskbars and pagers.
    explicit MenuBarPanelController(NotificationCenter& center, std::unique_ptr<PanelDesktop> desktop = nullptr,
                                    ProgramWindows* windows = nullptr);
    ~MenuBarPanelController();
    MenuBarPanelController(const MenuBarPanelController&) = delete;
    MenuBarPanelController& operator=(const MenuBarPanelController&) = delete;

    // Hides a visible panel; otherwise shows a new one around `rootView` under `from`.
    void toggle(const StatusItemButton* from, std::unique_ptr<QWidget> rootView);
    // Closes the panel; safe at any time.
    void hide();
    bool isShown() const { return !panel_.isNull(); }
    // The shown panel's window, for tests and the shell (none while hidden).
    QWidget* panelWindow() const;

    // Where a panel of `size` goes for a button at `button` on a screen whose
    // free area is `visible` and whole area is `screen`: centred under the
    // button, 6 pixels inside the free area's sides (the right side wins when
    // there is no room), its top 2 pixels below the button; for a button in
    // the screen's lower half, its bottom 2 pixels above it instead; never
    // over the strip of a desktop panel taller than the button.
    static QPoint placement(const QRect& button, const QRect& visible, const QRect& screen, QSize size);

    static constexpr int fadeInMs = 120;
    static constexpr int fadeOutMs = 100;

private:
    void show(const StatusItemButton* from, std::unique_ptr<QWidget> rootView);
    void outsidePress(int x, int y);
    bool isInsidePanel(const QPoint& point) const;

    std::unique_ptr<PanelDesktop> desktop_;
    ProgramWindows* windows_ = nullptr;
    QPointer<MenuBarPanel> panel_;
    const StatusItemButton* anchor_ = nullptr;
    Subscription clickMonitor_;
    Subscription hideRequest_;
    // Work queued for a later turn runs in this context, so none runs once the controller is gone.
    QObject context_;
    Log log_{LogCategory::panel};
};
