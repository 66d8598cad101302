/*
 * Checks WatchedApp's stored JSON form: a round trip with escaped quotes and markup, "null" for no
 * app, rejection of anything but a single object with string bundleID and name members, and
 * replacement of bytes that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include "KeepAwakeTool/Core/WatchedApp.h"

namespace {
// decode takes raw bytes, so each test text is copied byte for byte.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
}  // namespace

TEST(WatchedApp, RoundTripsThroughItsStoredForm) {
    const WatchedApp app{"org.gnome.Builder", "Builder \"nightly\" & <b>co</b>"};
    const auto json = WatchedApp::encode(app);
    EXPECT_EQ(json, R"({"bundleID":"org.gnome.Builder","name":"Builder \"nightly\" & <b>co</b>"})");
    EXPECT_EQ(WatchedApp::decode(bytes(json)), app);
    EXPECT_EQ(WatchedApp::encode(std::nullopt), "null");
}

TEST(WatchedApp, OnlyAnObjectWithTwoTextMembersDecodes) {
    for (const char* stored :
         {"null", "", "{", "[]", "\"x\"", R"({"name":"Editor"})", R"({"bundleID":"a"})", R"({"bundleID":1,"name":"Editor"})",
          R"({"bundleID":"a","name":null})", "{\"bundleID\":\"a\",\"name\":\"b\"} trailing"}) {
        EXPECT_EQ(WatchedApp::decode(bytes(stored)), std::nullopt) << stored;
    }
    // Member order and extra members do not matter.
    EXPECT_EQ(WatchedApp::decode(bytes(R"({"name":"Editor","bundleID":"a","extra":true})")), (WatchedApp{"a", "Editor"}));
}

TEST(WatchedApp, ANameThatIsNotUtf8IsStoredWithReplacements) {
    const auto json = WatchedApp::encode(WatchedApp{"a", std::string("bad \xff byte")});
    const auto back = WatchedApp::decode(bytes(json));
    ASSERT_TRUE(back.has_value());
    // The invalid byte comes back as the UTF-8 replacement character.
    EXPECT_EQ(back->name, "bad \xef\xbf\xbd byte");
}
