#pragma once
#include <QPoint>
#include <QWidget>
#include <memory>

#include "PellomarCore/UI/SwitchButton.h"

class KeepAwakeController;
class QMenu;

// The switch "Keep this computer awake". Turning it off ends the period;
// turning it on starts nothing by itself but opens the menu of durations at
// the switch (below it when turned on by key, at the pointer when clicked),
// and only a choice there starts a period. Afterwards the switch shows what
// the controller really does: off again when the menu was dismissed or the
// start was refused.
class KeepAwakeSwitch : public QWidget {
    Q_OBJECT
public:
    KeepAwakeSwitch(KeepAwakeController& controller, SwitchButton::Size size, bool showLabel, QWidget* parent = nullptr);

    SwitchButton* button() const { return button_; }

    // Where the menu opens: just below the focused widget's bottom-left corner
    // after a key press, else at the pointer.
    static QPoint menuPoint(bool byKey, const QWidget* focus, QPoint pointer);
    // The menu of durations, built fresh; its actions act on the controller.
    static std::unique_ptr<QMenu> makeDurationMenu(KeepAwakeController& controller);

Q_SIGNALS:
    // The menu is about to open (tests close it from here).
    void menuShown(QMenu* menu, QPoint at);

private:
    void toggled(bool on);
    void showDurationMenu(QPoint at);
    void redraw();

    KeepAwakeController& controller_;
    SwitchButton* button_;
};
