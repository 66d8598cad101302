#pragma once
#include <QWidget>

#include "PellomarCore/Core/Signal.h"

class QCheckBox;
class QPushButton;
class UpdateController;

// One row of the settings window's General page: "Check for updates
// automatically", bound both ways to the controller (unticked and unavailable
// in a build that cannot check), and "Check now", which is unavailable while a
// check or an install runs.
class UpdateSettingsView final : public QWidget {
public:
    explicit UpdateSettingsView(UpdateController& controller, QWidget* parent = nullptr);

    QCheckBox* automatic() const { return automatic_; }
    QPushButton* checkNow() const { return checkNow_; }

private:
    void showState();
    UpdateController& controller_;
    QCheckBox* automatic_;
    QPushButton* checkNow_;
    Subscription changed_;
};
