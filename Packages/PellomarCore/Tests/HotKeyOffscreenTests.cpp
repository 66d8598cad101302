#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"

namespace {

// Without an X display (offscreen, Wayland) hot keys cannot work: registration fails
// through the usual path, and nothing crashes.
TEST(HotKeyOffscreen, RegistrationFailsWithoutAnXDisplay) {
    XcbHotKeyBackend backend;
    EXPECT_FALSE(backend.isAvailable());
    GlobalHotKey::BackendScope scope(&backend);
    std::vector<std::string> logged;
    Log::setSink([&](const LogRecord& r) { logged.push_back(r.message); });

    auto key = GlobalHotKey::make([] {});
    key->registerShortcut(Shortcut(40, Shortcut::Modifiers::control));
    EXPECT_FALSE(key->isRegistered());
    EXPECT_FALSE(key->isTaken());
    EXPECT_EQ(logged,
              std::vector<std::string>{
                  "Shortcut not registered: no key grab is possible here (no X display, or the X server refused the grab)"});
    GlobalHotKey::suspendAll();
    GlobalHotKey::resumeAll();
    key->unregister();

    Log::setSink({});
}

}  // namespace
