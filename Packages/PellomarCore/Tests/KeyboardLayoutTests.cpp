/*
 * Checks that an XKB keyboard layout, chosen through XKB_DEFAULT_LAYOUT, names each stored key
 * code by the text it types. It also checks that key names shown to users follow that layout. The
 * stored key-code table must be one-to-one and must map each code to its X11 key code and back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Linux/StoredKeyCodes.h"
#include "PellomarCore/Linux/XkbKeyboardLayout.h"
#include "ScopedEnv.h"

namespace {

// Sets the system's default layout for the layouts made in one test.
struct DefaultLayout {
    // Holds the variable through its ScopedEnv member. Each test declares it before the
    // XkbKeyboardLayout so that the variable is already set when the layout is built.
    explicit DefaultLayout(const char* layout) : env("XKB_DEFAULT_LAYOUT", layout) {}
    ScopedEnv env;
};

// One expectation: under layout, keyCode types characters. The value is nullopt when the key types
// a control character or the code is not in the table.
struct NameCase {
    const char* layout;
    std::uint32_t keyCode;
    std::optional<std::string> characters;
};

TEST(KeyboardLayout, KeysAreNamedByWhatTheyTypeOnTheLayout) {
    const NameCase cases[]{
        {"us", 0, "a"},  {"us", 12, "q"}, {"us", 41, ";"},          {"us", 50, "`"},
        {"us", 83, "1"}, {"us", 67, "*"}, {"us", 49, " "},          {"us", 36, std::nullopt},  // Return types a control character
        {"fr", 0, "q"},  {"fr", 12, "a"}, {"fr", 18, "&"},          {"fr", 33, "^"},           // a dead key shows its accent
        {"de", 6, "y"},  {"de", 16, "z"}, {"us", 10, std::nullopt},                            // no such code in the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.keyCode));
        // A new environment and layout for each case, because the cases switch between layouts.
        DefaultLayout env(c.layout);
        XkbKeyboardLayout layout;
        // The result depends on the layout as well as the code: code 0 gives "a" on us but "q" on
        // fr.
        EXPECT_EQ(layout.characters(c.keyCode), c.characters);
    }
}

TEST(KeyboardLayout, KeyNamesFollowTheLayout) {
    DefaultLayout env("fr");
    XkbKeyboardLayout layout;
    // Under fr, code 12 types "a", so its name is "A". Code 49 types a space, so its name is the
    // word "Space" rather than the blank character.
    EXPECT_EQ(KeyName::of(12, &layout), "A");
    EXPECT_EQ(KeyName::of(49, &layout), "Space");
}

TEST(KeyboardLayout, TheTableMapsEveryCodeBothWays) {
    std::set<std::uint32_t> codes, positions;
    for (const auto& key : StoredKeyCodes::all()) {
        // insert reports false in .second for a value already in the set. A repeated virtual or
        // evdev code therefore fails here and prints the value.
        EXPECT_TRUE(codes.insert(key.virtualKeyCode).second) << key.virtualKeyCode;
        EXPECT_TRUE(positions.insert(key.evdevCode).second) << key.evdevCode;
        // The X11 code must map back to the same virtual code with the keysym and with 0, so the
        // lookup works from the position alone.
        EXPECT_EQ(StoredKeyCodes::virtualKeyCode(StoredKeyCodes::x11KeyCode(key), key.keysym), key.virtualKeyCode);
        EXPECT_EQ(StoredKeyCodes::virtualKeyCode(StoredKeyCodes::x11KeyCode(key), 0), key.virtualKeyCode);
    }
    // Every key with a fixed name has a key on the keyboard.
    for (std::uint32_t code : {49,  36,  48,  51, 117, 53, 123, 124, 126, 125, 115, 119, 116,
                               121, 122, 120, 99, 118, 96, 97,  98,  100, 101, 109, 103, 111})
        EXPECT_TRUE(StoredKeyCodes::find(code)) << code;
}

}  // namespace
