#pragma once
#include <QCheckBox>

class LoginItem;

// The "Start at login" checkbox. It always shows the login item's real status:
// after the user's change is tried, and again whenever the program becomes active.
class LoginItemToggle final : public QCheckBox {
public:
    explicit LoginItemToggle(LoginItem& loginItem, QWidget* parent = nullptr);

private:
    void showStatus();
    LoginItem& loginItem_;
};
