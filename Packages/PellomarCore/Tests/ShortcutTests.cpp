/*
 * Tests Shortcut and its helpers with a stub keyboard layout that names only a few key codes:
 * display text with fixed modifier order and key names, localized modifier names, and the rule
 * that a valid shortcut needs Control, Option or Command. Also covered are the IceWM super-first
 * rule, the JSON encoding, and decoding that rejects anything missing, mistyped or out of range.
 * ShortcutSetting is then checked over MemoryDefaults: its fallback applies only while the key
 * holds no data.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/KeyName.h"
#include "PellomarCore/Core/ShortcutSetting.h"

namespace {

// A US layout for the few keys the tests name.
struct UsLayout : KeyboardLayout {
    // The reverse lookup always answers nothing; only characters is used by these tests.
    std::optional<std::uint32_t> keyCode(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
    // Unlisted codes give nullopt, which is why 200 and 70000 show as "?".
    std::optional<std::string> characters(std::uint32_t keyCode) const override {
        switch (keyCode) {
            case 1:
                return "s";
            case 0:
                return "a";
            case 27:
                return "-";
            case 41:
                return ";";
            case 12:
                return "é";
            default:
                return std::nullopt;
        }
    }
};

using M = Shortcut::Modifiers;

struct TextCase {
    Shortcut shortcut;
    const char* text;
};

class ShortcutText : public ::testing::TestWithParam<TextCase> {};

// Modifiers always come out as Ctrl, Alt, Shift, Super, whatever order their bits are set in.
// Letters from the layout are shown in capitals ("s" gives S, "é" gives É). Codes such as 123, 49
// and 96 get names without the layout. The unknown bit 64 is dropped.
TEST_P(ShortcutText, ModifierNamesInFixedOrderJoinedWithPlusThenTheKeyName) {
    UsLayout layout;
    EXPECT_EQ(GetParam().shortcut.text(&layout), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutText,
    ::testing::Values(TextCase{{1, M::control | M::option | M::command}, "Ctrl+Alt+Super+S"},
                      TextCase{{1, M::command | M::shift | M::option | M::control}, "Ctrl+Alt+Shift+Super+S"},
                      TextCase{{123, M::command | M::shift}, "Shift+Super+\u2190"}, TextCase{{49, M::option}, "Alt+Space"},
                      TextCase{{96, 0}, "F5"}, TextCase{{12, M::control}, "Ctrl+\u00C9"}, TextCase{{27, M::command}, "Super+-"},
                      TextCase{{200, M::command}, "Super+?"}, TextCase{{70000, M::command}, "Super+?"},
                      TextCase{{1, M::command | 64}, "Super+S"}));

TEST(Shortcut, ModifierNamesAreTheDesktopsOwnInEachLanguage) {
    UsLayout layout;
    const Shortcut all(1, M::control | M::option | M::shift | M::command);
    // Dutch keeps the same names, while French calls Shift "Maj"; the language is reset afterwards
    // so other tests see the default.
    for (const auto& [language, text] : {std::pair{"nl", "Ctrl+Alt+Shift+Super+S"}, std::pair{"fr", "Ctrl+Alt+Maj+Super+S"}}) {
        Localization::setLanguage(language);
        EXPECT_EQ(all.text(&layout), text) << language;
    }
    Localization::setLanguage("");
}

TEST(Shortcut, WithoutALayoutOnlySpecialKeysHaveNames) {
    // With no layout, character key 1 falls back to "?", while special key 36 still gets its arrow
    // symbol.
    EXPECT_EQ(KeyName::of(1, nullptr), "?");
    EXPECT_EQ(KeyName::of(36, nullptr), "\u21A9");
}

TEST(Shortcut, ValidOnlyWithControlOptionOrCommand) {
    // Shift alone or no modifier is invalid; Option alone, or Control with Shift, is valid.
    EXPECT_FALSE(Shortcut(96, 0).isValid());
    EXPECT_FALSE(Shortcut(96, M::shift).isValid());
    EXPECT_TRUE(Shortcut(96, M::option).isValid());
    EXPECT_TRUE(Shortcut(96, M::control | M::shift).isValid());
}

// IceWM takes a Super pressed after another modifier for its own menu.
TEST(Shortcut, OnlyIceWMNeedsSuperFirstAndOnlyWithAnotherModifier) {
    // Super first is needed only when Command comes with at least one other modifier and the
    // manager is IceWM. Both the bare and the versioned IceWM names count, "Ice" does not, and
    // neither does an empty name, Openbox or no shortcut.
    const struct {
        std::optional<Shortcut> shortcut;
        const char* manager;
        bool first;
    } cases[] = {
        {Shortcut(123, M::control | M::command), "IceWM 3.3.1 (Linux 6.1.0/x86_64)", true},
        {Shortcut(123, M::option | M::command), "IceWM", true},
        {Shortcut(123, M::shift | M::command), "IceWM", true},
        {Shortcut(2, M::control | M::option | M::command), "IceWM", true},
        {Shortcut(123, M::command), "IceWM", false},
        {Shortcut(123, M::control | M::option), "IceWM", false},
        {std::nullopt, "IceWM", false},
        {Shortcut(123, M::control | M::command), "Openbox", false},
        {Shortcut(123, M::control | M::command), "", false},
        {Shortcut(123, M::control | M::command), "Ice", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(needsSuperFirst(c.shortcut, c.manager), c.first)
            << c.manager << " " << (c.shortcut ? c.shortcut->modifiers.rawValue : -1);
    }
}

TEST(Shortcut, JsonHasExactlyTheTwoKeys) {
    // Comparing whole parsed objects shows there are exactly the two keys, with modifiers as the
    // raw number 11.
    auto json = nlohmann::json::parse(Shortcut(1, 11).jsonText());
    EXPECT_EQ(json, nlohmann::json::parse(R"({"keyCode":1,"modifiers":11})"));
}

struct DecodeCase {
    const char* json;
    std::optional<Shortcut> expected;
};

class ShortcutDecode : public ::testing::TestWithParam<DecodeCase> {};

// Extra keys are ignored. keyCode accepts the full unsigned 32-bit range up to 4294967295, and
// modifiers may be -1. A keyCode of 2^32, a negative code, a missing modifiers key, a string, a
// fraction, an array, an empty text or non-JSON all decode to nothing.
TEST_P(ShortcutDecode, MissingWrongTypeOrOutOfRangeIsUndecodable) {
    EXPECT_EQ(Shortcut::fromJSON(GetParam().json), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutDecode,
                         ::testing::Values(DecodeCase{R"({"modifiers":11,"keyCode":1,"extra":true})", Shortcut(1, 11)},
                                           DecodeCase{R"({"keyCode":4294967295,"modifiers":-1})", Shortcut(4294967295u, -1)},
                                           DecodeCase{R"({"keyCode":4294967296,"modifiers":1})", std::nullopt},
                                           DecodeCase{R"({"keyCode":-1,"modifiers":1})", std::nullopt},
                                           DecodeCase{R"({"keyCode":1})", std::nullopt},
                                           DecodeCase{R"({"keyCode":"1","modifiers":1})", std::nullopt},
                                           DecodeCase{R"({"keyCode":1.5,"modifiers":1})", std::nullopt},
                                           DecodeCase{R"([1, 11])", std::nullopt}, DecodeCase{"", std::nullopt},
                                           DecodeCase{"not json", std::nullopt}));

TEST(ShortcutSetting, DefaultOnlyWhileTheKeyHoldsNoData) {
    MemoryDefaults store;
    const Shortcut fallback(1, 11);
    ShortcutSetting setting("shelf.shortcut", fallback, store);
    EXPECT_EQ(setting.value(), fallback);

    // A text value counts as no data, so the fallback still applies.
    store.set("shelf.shortcut", DefaultsValue("a text, not data"));
    EXPECT_EQ(setting.value(), fallback);

    // Clearing writes empty Data, which reads back as nullopt, not as the fallback.
    setting.setValue(std::nullopt);
    EXPECT_EQ(store.data("shelf.shortcut"), DefaultsValue::Data{});
    EXPECT_EQ(setting.value(), std::nullopt);

    setting.setValue(Shortcut(2, 8));
    EXPECT_EQ(setting.value(), Shortcut(2, 8));

    // Once the key holds data, bad JSON or a partial object reads as nullopt rather than the
    // fallback.
    for (const std::string bad : {"{not json", R"({"keyCode":1})"}) {
        store.set("shelf.shortcut", DefaultsValue(DefaultsValue::Data(bad.begin(), bad.end())));
        EXPECT_EQ(setting.value(), std::nullopt) << bad;
    }
}

}  // namespace
