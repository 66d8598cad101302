/*
 * Unit tests of the shelf's display-free logic: shake detection over timed pointer positions, the
 * shake monitor driven by a fake pointer watcher, selection by clicks and arrows, panel placement
 * across screens, row titles and details, sorting of parked text, drag-out thresholds and image
 * frames, and RTF-to-plain-text conversion. Each test builds its inputs inline and checks the
 * outputs against hand-worked values. The helpers shakes, items and set only shorten those inputs,
 * and no test shares state with another.
 */
#include <gtest/gtest.h>

#include "ShelfTool/Core/ShakeDetection.h"
#include "ShelfTool/Core/ShelfPresentation.h"
#include "ShelfTool/Core/ShelfSelection.h"
#include "ShelfTool/Testing/ShelfFakes.h"

using namespace ShelfPresentation;

namespace {

// Feeds x positions at the given times; the number of shakes reported.
int shakes(const std::vector<std::pair<double, double>>& moves) {
    // A fresh detector on each call, so moves from one case never carry into the next.
    ShakeDetector d;
    int n = 0;
    // Each pair is an x and a time in seconds; y is pinned at 500 so only horizontal motion
    // varies, and each true from add counts one shake.
    for (const auto& [x, t] : moves) n += d.add({x, 500}, t) ? 1 : 0;
    return n;
}

TEST(ShakeDetector, CountsReversalsOfAtLeastTheSwingWithinTheWindow) {
    // start, a first swing, then four reversals
    EXPECT_EQ(shakes({{0, 0}, {25, 0.1}, {0, 0.2}, {25, 0.3}, {0, 0.4}, {25, 0.5}}), 1);
    // Swings of 24 fall one pixel short of the 25 that the first case passes with, so even with
    // one more reversal nothing fires.
    EXPECT_EQ(shakes({{0, 0}, {24, 0.1}, {0, 0.2}, {24, 0.3}, {0, 0.4}, {24, 0.5}, {0, 0.6}}), 0);
    // a swing of 25 then returns of 24 only
    EXPECT_EQ(shakes({{0, 0}, {25, 0.1}, {1, 0.2}, {25, 0.3}, {1, 0.4}, {25, 0.5}}), 0);
    // the first reversal (0.2) is more than 0.8 s older than the fourth (1.1); a fifth in time fires
    EXPECT_EQ(shakes({{0, 0}, {30, 0.1}, {0, 0.2}, {30, 0.5}, {0, 0.8}, {30, 1.1}}), 0);
    EXPECT_EQ(shakes({{0, 0}, {30, 0.1}, {0, 0.2}, {30, 0.5}, {0, 0.8}, {30, 1.1}, {0, 1.2}}), 1);
    // exactly the window old still counts
    EXPECT_EQ(shakes({{0, 0}, {30, 0.1}, {0, 0.25}, {30, 0.5}, {0, 0.75}, {30, 1.05}}), 1);
    // going on the same way moves the extreme: the return is measured from the farthest point
    EXPECT_EQ(shakes({{0, 0}, {30, 0.1}, {60, 0.15}, {40, 0.2}, {60, 0.3}, {35, 0.4}, {60, 0.5}, {35, 0.6}}), 0);
}

// A second start must not start the watcher again. A shake only fires after a press during which
// the drag counter changed, and only once per such press. Stopping twice is harmless, and starting
// on an unavailable watcher leaves the monitor unstarted.
TEST(ShakeMonitor, FiresOncePerRealDragAndNeverForPlainMouseDrags) {
    FakePointerWatcher pointer;
    std::vector<ScreenPoint> shown;
    ShakeMonitor monitor(pointer, [&](ScreenPoint p) { shown.push_back(p); });
    monitor.start();
    monitor.start();
    EXPECT_EQ(pointer.starts, 1);
    const auto shake = [&] {
        double t = 0;
        // Eight positions 30 apart, each 0.05 s after the last, so the whole shake spans 0.05 to
        // 0.40 s, inside the detector's window and above its 25 px swing.
        for (double x : {100.0, 130.0, 100.0, 130.0, 100.0, 130.0, 100.0, 130.0}) pointer.dragTo(x, t += 0.05);
    };
    pointer.press();
    shake();  // a plain drag: the drag counter did not move
    EXPECT_TRUE(shown.empty());
    pointer.press();
    // Bumping the drag counter after the press is what marks this press as a real drag; without it
    // the shake below would fire nothing, as the first one did.
    ++pointer.dragCount;
    pointer.where.y = 321;
    shake();
    ASSERT_EQ(shown.size(), 1u);
    // The y of 321 comes from the fake pointer's location set above, not from the shake, which
    // only moves x.
    EXPECT_EQ(shown[0], (ScreenPoint{130, 321}));
    shake();
    EXPECT_EQ(shown.size(), 1u);  // one shake per drag
    // A new press with a new drag count re-arms the monitor for another shake.
    pointer.press();
    ++pointer.dragCount;
    shake();
    EXPECT_EQ(shown.size(), 2u);
    monitor.stop();
    EXPECT_FALSE(pointer.started);
    monitor.stop();
    pointer.available = false;
    monitor.start();
    EXPECT_FALSE(monitor.isStarted());
}

// Text items whose id and text are the same string, in the given order, which is the order that
// range clicks and arrows follow.
std::vector<ShelfItem> items(const std::vector<std::string>& ids) {
    std::vector<ShelfItem> list;
    for (const auto& id : ids) list.push_back({id, ShelfItem::Text{id}});
    return list;
}

std::set<std::string> set(std::initializer_list<std::string> ids) {
    return ids;
}

// With anchor B, extending to D selects B to D inclusive, and extending to A replaces that with A
// to B while the anchor stays B. A toggle removes A and moves the anchor to A.
TEST(ShelfSelection, ClicksFollowTheToggleAndRangeRules) {
    const auto list = items({"A", "B", "C", "D", "E"});
    ShelfSelection s;
    s.click(list, "B", {});
    s.click(list, "D", {.extend = true});
    EXPECT_EQ(s.ids(), set({"B", "C", "D"}));
    EXPECT_EQ(s.anchor(), "B");
    s.click(list, "A", {.extend = true});
    EXPECT_EQ(s.ids(), set({"A", "B"}));
    s.click(list, "A", {.toggle = true, .extend = true});  // toggle wins over extend
    EXPECT_EQ(s.ids(), set({"B"}));
    EXPECT_EQ(s.anchor(), "A");
    // The anchor is now A, so extending to C covers A, B and C.
    s.click(list, "C", {.extend = true});
    EXPECT_EQ(s.ids(), set({"A", "B", "C"}));

    ShelfSelection fresh;
    fresh.click(list, "C", {.extend = true});  // no anchor: C alone
    EXPECT_EQ(fresh.ids(), set({"C"}));
    // The anchor C is not in this list, so the extend acts as a plain click and B becomes the
    // anchor.
    fresh.click(items({"A", "B"}), "B", {.extend = true});  // the anchor's item is gone
    EXPECT_EQ(fresh.ids(), set({"B"}));
    EXPECT_EQ(fresh.anchor(), "B");
}

TEST(ShelfSelection, ArrowsMoveFromTheLastSelectedItemAndDragsCarryTheSelection) {
    const auto list = items({"A", "B", "C", "D", "E"});
    ShelfSelection s;
    // On an empty list move reports that nothing changed.
    EXPECT_FALSE(s.move({}, 1));
    // With nothing selected, moving up selects the first item.
    EXPECT_TRUE(s.move(list, -1));
    EXPECT_EQ(s.ids(), set({"A"}));
    s.click(list, "B", {});
    s.click(list, "D", {.toggle = true});
    // A copy taken while B and D are selected, to check moving up from the same state.
    ShelfSelection up = s;
    s.move(list, 1);
    EXPECT_EQ(s.ids(), set({"E"}));
    s.move(list, 1);
    EXPECT_EQ(s.ids(), set({"E"}));
    // Up moves from D, the item selected last, not from B, so the result is C.
    up.move(list, -1);
    EXPECT_EQ(up.ids(), set({"C"}));

    ShelfSelection d;
    d.selectAll(list);
    // Dragging an item in the selection carries the whole selection.
    EXPECT_EQ(d.dragItems(list, "C").size(), 5u);
    d.click(list, "B", {});
    d.click(list, "D", {.toggle = true});
    // E is outside the selection of B and D, so only E is dragged.
    const auto dragged = d.dragItems(list, "E");
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0].id, "E");
}

// The larger-than-area case traces as follows: placed at 1000 - 12 - 1200 = -212, then pulled
// inside with 6 px margins, where the right bound 1000 - 6 - 1200 = -206 beats the left bound 6.
// In y, the top bound 24 + 6 = 30 beats the bottom bound 800 - 6 - 900 = -106.
TEST(PanelPlacement, StaysInsideTheAvailableAreaOfTheRightScreen) {
    const Screen left{{0, 0, 1000, 800}, {0, 24, 1000, 776}};
    const Screen right{{1000, 0, 800, 600}, {1000, 0, 800, 560}};
    // Each screen is given as its full frame, then its available area; the left one loses 24 px at
    // the top.
    const std::vector<Screen> screens{left, right};
    // default place: 12 inside the top right of the screen under the pointer
    EXPECT_EQ(placePanel(300, 380, std::nullopt, {1200, 100}, screens, left), (ScreenPoint{1488, 12}));
    // The pointer is on the left screen: x = 1000 - 12 - 300 = 688 and y = 24 + 12 = 36. The case
    // above works the same way on the right screen's area: 1800 - 12 - 300 = 1488.
    EXPECT_EQ(placePanel(300, 380, std::nullopt, {10, 10}, screens, left), (ScreenPoint{688, 36}));
    // centred on the point
    EXPECT_EQ(placePanel(300, 380, ScreenPoint{500, 400}, {0, 0}, screens, left), (ScreenPoint{350, 210}));
    // near a corner: the two nearest edges end 6 inside
    EXPECT_EQ(placePanel(300, 380, ScreenPoint{995, 795}, {0, 0}, screens, left), (ScreenPoint{694, 414}));
    // on no screen: the main screen, pulled inside
    EXPECT_EQ(placePanel(300, 380, ScreenPoint{-500, -500}, {0, 0}, screens, left), (ScreenPoint{6, 30}));
    // larger than the area: the right and top margins win
    EXPECT_EQ(placePanel(1200, 900, std::nullopt, {10, 10}, screens, left), (ScreenPoint{-206, 30}));
    // With no screens and no main screen there is nowhere to place the panel.
    EXPECT_EQ(placePanel(300, 380, std::nullopt, {10, 10}, {}, std::nullopt), std::nullopt);
}

TEST(RowTexts, TitlesAndDetailsByKind) {
    const auto text = [](const std::string& t) { return ShelfItem{"1", ShelfItem::Text{t}}; };
    const auto link = [](const std::string& u) { return ShelfItem{"1", ShelfItem::Link{u}}; };
    struct Case {
        ShelfItem item;
        std::string title, detail;
    };
    const std::vector<Case> cases{
        {text("\n\nsecond\nthird"), "second", "Text"},
        {text("\r\n\r\n"), "\r\n\r\n", "Text"},
        {text("a\r\nb"), "a", "Text"},
        {text("\xE2\x80\xA8x\xC2\x85y"), "x", "Text"},
        {text("\v\fz"), "z", "Text"},
        {text(""), "", "Text"},
        {link("https://user@www.example.org:8080/a?b#c"), "www.example.org", "https://user@www.example.org:8080/a?b#c"},
        {link("mailto:someone@example.org"), "mailto:someone@example.org", "mailto:someone@example.org"},
        {link("https://xn--bcher-kva.example/%41"), "xn--bcher-kva.example", "https://xn--bcher-kva.example/%41"},
        {link("http://[::1]:80/"), "::1", "http://[::1]:80/"},
    };
    // Texts are titled by a line of their content and detailed by the label passed in. Links are
    // titled by their host when they have one and detailed by the whole address.
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.item, std::nullopt), c.title);
        EXPECT_EQ(detail(c.item, std::nullopt, "Text"), c.detail);
    }
    const ShelfItem file{"1", ShelfItem::File{{}, "old.txt"}};
    EXPECT_EQ(title(file, std::nullopt), "old.txt");
    EXPECT_EQ(detail(file, std::nullopt, "Text"), "");
    // Once a resolved path is known, the title follows its file name and the detail its parent
    // folder's name, instead of the stored name and an empty detail.
    EXPECT_EQ(title(file, std::filesystem::path("/home/u/Docs/new.txt")), "new.txt");
    EXPECT_EQ(detail(file, std::filesystem::path("/home/u/Docs/new.txt"), "Text"), "Docs");
}

TEST(ParkedTexts, WebAddressesBecomeLinksOtherTextsStayAsTheyCame) {
    using K = ParkedText::Kind;
    // Surrounding whitespace is trimmed from a link, and the scheme matches in any case. Text that
    // is not a link keeps its spaces, and whitespace alone gives an empty ParkedText.
    EXPECT_EQ(classify("  https://a.example/x \n"), (ParkedText{K::link, "https://a.example/x"}));
    EXPECT_EQ(classify("HTTPS://A.example"), (ParkedText{K::link, "HTTPS://A.example"}));
    EXPECT_EQ(classify(" \n\t"), (ParkedText{}));
    EXPECT_EQ(classify("  word  "), (ParkedText{K::text, "  word  "}));
    EXPECT_EQ(classify("ftp://a.example"), (ParkedText{K::text, "ftp://a.example"}));
    EXPECT_EQ(classify("https://a b"), (ParkedText{K::text, "https://a b"}));
}

TEST(DragOut, StartsBeyondThreeAndStacksOneImagePerItem) {
    // A move of exactly 3 does not start a drag; 3.1 does.
    EXPECT_FALSE(startsDrag({10, 10}, {13, 10}));
    EXPECT_TRUE(startsDrag({10, 10}, {13.1, 10}));
    const auto frames = dragImageFrames({100, 50}, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (Rect{84, 34, 32, 32}));
    // Frames are 32 px squares centred on the point (100 - 16 = 84, 50 - 16 = 34), each one 4 px
    // further down and right, so the third is at 92, 42.
    EXPECT_EQ(frames[2], (Rect{92, 42, 32, 32}));
}

}  // namespace

#include "ShelfTool/Core/RtfText.h"

namespace {

TEST(RtfText, GivesThePlainCharactersOfADocument) {
    struct Case {
        const char* rtf;
        std::optional<std::string> plain;
    };
    const std::vector<Case> cases{
        {R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\colortbl;\red255\green0\blue0;}\f0 Hello\par world})", "Hello\nworld"},
        {R"({\rtf1 caf\'e9 \'80 \{x\}\\})", "caf\xC3\xA9 \xE2\x82\xAC {x}\\"},
        {R"({\rtf1\uc1 \u8364?\u-3913?x})", "\xE2\x82\xAC\xEF\x82\xB7x"},
        {R"({\rtf1 a{\*\generator Writer;}b\tab c})", "ab\tc"},
        {R"({\rtf1 bold {\b word} end})", "bold word end"},
        {"{\\rtf1 not closed", std::nullopt},
        {"plain text", std::nullopt},
        {R"({\rtf1 bad \'zz})", std::nullopt},
        {"{\\rtf1 }}", ""},
        // UTF-16 surrogate pairs, signed or not, make one character; a half alone cannot be told.
        {R"({\rtf1\uc1 \u-10179?\u-8704?!})", "\xF0\x9F\x98\x80!"},
        {R"({\rtf1\uc1 \u55357\'3f\u56832\'3f})", "\xF0\x9F\x98\x80"},
        {R"({\rtf1\uc1 \u-10179?x\u-8704?y})", "\xEF\xBF\xBDx\xEF\xBF\xBDy"},
        {R"({\rtf1\uc0 \u-10179\u-10179\u-8704\par})", "\xEF\xBF\xBD\xF0\x9F\x98\x80\n"},
        {R"({\rtf1\uc0 \u-10179})", "\xEF\xBF\xBD"},
        // NUL is no character of a text, however it is written.
        {R"({\rtf1\uc0 a\u0 b\'00c})", "abc"},
    };
    // Each result is compared whole, so a missing value (nullopt) is told apart from an empty
    // string, and the failing document is printed.
    for (const auto& c : cases) EXPECT_EQ(RtfText::plain(c.rtf), c.plain) << c.rtf;
    // Two hundred unclosed open braces go past the nesting limit, giving no result rather than a
    // text.
    EXPECT_FALSE(RtfText::plain("{\\rtf1 " + std::string(200, '{')));  // nested too deep
}

TEST(RtfText, NeverReadsPastTheInput) {
    // Every prefix of a document with each kind of control ends cleanly (the sanitizers watch).
    const std::string doc = R"({\rtf1\ansi\uc2{\fonttbl\f0 A;}\u-10000??\'e9\par{\*\x y}\b1 z\b0\-\~\\\{\}})";
    // The loop runs up to and including the full length, so both the empty string and the whole
    // document are tried; only the absence of a crash is checked.
    for (std::size_t n = 0; n <= doc.size(); ++n) (void)RtfText::plain(doc.substr(0, n));
}

}  // namespace
