/*
 * Test helper that turns the tool on as a user would: it shows the panel switch, clicks its button
 * and picks the first item of the menu that opens.
 */
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Eventually.h"
#include "KeepAwakeTool/UI/KeepAwakeSwitch.h"
#include "KeepAwakeTool/UI/KeepAwakeTool.h"

// Turns the tool's panel switch on with the pointer and chooses the menu's first item.
inline void turnOnThroughTheSwitch(KeepAwakeTool& tool) {
    ViewPtr control = tool.makeControl();
    auto* sw = static_cast<KeepAwakeSwitch*>(control.get());
    sw->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sw));
    bool shown = false;
    QObject::connect(sw, &KeepAwakeSwitch::menuShown, sw, [&shown](QMenu* menu, QPoint) {
        shown = true;
        // Deferred to a later event-loop turn so the menu finishes opening first; with the menu as
        // context, the call is dropped if the menu is destroyed before then.
        QTimer::singleShot(0, menu, [menu] {
            menu->actions().first()->trigger();
            menu->close();
        });
    });
    QTest::mouseClick(sw->button(), Qt::LeftButton);
    ASSERT_EVENTUALLY(shown, 5000);
}
