/*
 * Builds FinderKeysTool over TestServices, the key, front and focus fakes, and a permission probe
 * whose accessibility answer is the trusted field and whose other answer is always false. make()
 * puts the file manager in front, plugs the probe into the services and counts open-settings calls
 * in settingsOpened.
 */
#pragma once
#include <memory>

#include "FinderKeysTool/Core/FinderKeysServices.h"
#include "FinderKeysTool/Testing/FinderKeysFakes.h"
#include "FinderKeysTool/UI/FinderKeysTool.h"
#include "PellomarCore/Testing/TestServices.h"

// The tool over fakes, with the file manager in front and an item list focused.
struct FinderKeysToolFixture {
    struct Probe final : PermissionProbe {
        bool trusted = false;
        bool isAccessibilityTrusted() const override { return trusted; }
        bool isBluetoothAllowed() const override { return false; }
    };
    TestServices test;
    Probe probe;
    FakeKeyTap keys;
    FakeApplicationActivation front;
    FakeFocusInspector focus;
    FinderKeysServices finderKeys{&keys, &front, &focus};
    int settingsOpened = 0;
    std::unique_ptr<FinderKeysTool> tool;

    FinderKeysTool& make() {
        front.front = FakeApplicationActivation::finder();
        test.services.permissions.probe = &probe;
        tool = std::make_unique<FinderKeysTool>(test.services, finderKeys, [this] { ++settingsOpened; });
        return *tool;
    }
};
