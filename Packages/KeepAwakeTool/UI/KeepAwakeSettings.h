#pragma once
#include <QWidget>

class KeepAwakeController;
class QTimeEdit;
class SwitchButton;

// The settings page: "Keep the screen on too" (swaps the assertion during a
// period) and the time of day "Until" ends at. While the page is shown,
// Return, Enter and Escape leave the time field without reaching other
// controls, and a click elsewhere in the window leaves it and still acts.
class KeepAwakeSettings : public QWidget {
    Q_OBJECT
public:
    explicit KeepAwakeSettings(KeepAwakeController& controller, QWidget* parent = nullptr);
    ~KeepAwakeSettings() override;

    SwitchButton* screenSwitch() const { return screen_; }
    QTimeEdit* timeField() const { return time_; }
    bool isWatchingTimeFocus() const { return watching_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    void watchTimeFocus(bool on);

    KeepAwakeController& controller_;
    SwitchButton* screen_;
    QTimeEdit* time_;
    bool watching_ = false;
};
