/*
 * The "Start at login" checkbox reads the login item's state again after each click and each time
 * the program becomes active, so it shows the item's real status rather than the click.
 */
#include "PellomarCore/UI/LoginItemToggle.h"

#include <QGuiApplication>
#include <QSignalBlocker>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/LoginItem.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;

LoginItemToggle::LoginItemToggle(LoginItem& loginItem, QWidget* parent)
    : QCheckBox(uiText(localized("Start at login")), parent), loginItem_(loginItem) {
    setObjectName(QStringLiteral("LoginItemToggle"));
    showStatus();
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        loginItem_.set(on);
        // Read back rather than trusting on: a failed set() puts the box back.
        showStatus();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) showStatus();
    });
}

void LoginItemToggle::showStatus() {
    // Keeps this update from emitting the box's own change signals.
    const QSignalBlocker blocker(this);
    setChecked(loginItem_.isOn());
}
