#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "LockWhenAwayTool/Core/DevicePicker.h"

class LockWhenAwayController;
class QComboBox;
class QLabel;

// The views of Lock when away. Outside texts (device names) are shown as
// plain text only.
namespace LockViews {
// The controller's status line; orange while there is a problem. A problem is
// announced once when it arises, not when it clears and not when the line is
// first shown. `announced` hears each announcement too.
std::unique_ptr<QWidget> makeLockStatus(LockWhenAwayController& controller, std::function<void(const QString&)> announced = {});
// The "Lock when away" switch; it never closes the panel.
std::unique_ptr<QWidget> makeLockSwitch(LockWhenAwayController& controller, bool compact);
}  // namespace LockViews

// The tool's page in the main window: the switch with its status, the chosen
// device and its signal (or a way to choose one), and the Bluetooth
// permission. Reads the authorization again when shown and whenever the
// program becomes active.
class LockMain final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> chooseInSettings;
        std::function<void()> openBluetoothSettings;  // none: there are no settings to open
    };
    LockMain(LockWhenAwayController& controller, Actions actions, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    LockWhenAwayController& controller_;
    QWidget* deviceRows_;
    QWidget* noDeviceRow_;
    QLabel* deviceName_;
    QLabel* signal_;
    QLabel* permission_;
    QWidget* openSettings_;
};

// The tool's settings page: the device picker, the distance and the delay.
// Discovering runs only while the page is shown and Bluetooth is allowed.
class LockSettings final : public QWidget {
    Q_OBJECT
public:
    explicit LockSettings(LockWhenAwayController& controller, QWidget* parent = nullptr);
    ~LockSettings() override;

    QComboBox* devicePicker() const { return device_; }
    QComboBox* distancePicker() const { return distance_; }
    QComboBox* delayPicker() const { return delay_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void redraw();
    LockWhenAwayController& controller_;
    QComboBox* device_;
    QComboBox* distance_;
    QComboBox* delay_;
    QLabel* deviceFooter_;
    std::vector<DevicePickerEntry> shownEntries_;
    bool shown_ = false;
};
