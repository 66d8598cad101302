// The program's one X connection shared by several adapters, on a real X
// server: one interest's release never takes away what another still asks
// for, neither in a window's core event mask nor in the XInput raw events of
// the root (where each selection replaces the connection's earlier one).
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XcbClient.h"
#include "ShelfTool/Linux/X11PointerWatcher.h"

namespace {
constexpr int patience = 5000;

// Another client of the server: it makes the window, changes its properties
// and moves the pointer through the XTEST device (raw events, as a hand's).
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    ~OtherClient() { xcb_disconnect(c_); }

    xcb_window_t makeWindow() {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        sync();
        return w;
    }
    void setProperty(xcb_window_t window, std::uint32_t value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_CARDINAL, 32, 1, &value);
        sync();
    }
    void button(bool down) {
        xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
        sync();
    }
    void moveTo(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
        sync();
    }
    // Once this returns, the server has carried out every request sent before.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// Hands the shared client's events out: whatever the server sent it before
// this round trip has then reached the handlers.
void readAll(XcbClient& x) {
    x.waitForEvent([](const xcb_generic_event_t&) { return false; }, std::chrono::milliseconds(0));
    auto sync = x.reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(x.connection()).sequence);
    ASSERT_TRUE(sync);
    x.waitForEvent([](const xcb_generic_event_t&) { return false; }, std::chrono::milliseconds(0));
}

std::uint32_t maskOf(XcbClient& x, xcb_window_t window) {
    auto attributes = x.reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(x.connection(), window).sequence);
    return attributes ? attributes->your_event_mask : 0xffffffffu;
}

// The files this process has open (its X connections among them).
std::size_t openFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The program makes the connection and its adapters while it starts, before
// its tray icon is up: that costs no connection until the first question.
TEST(SharedConnection, IsOpenedAtTheFirstQuestionNotWhenItAndItsAdaptersAreMade) {
    const std::size_t before = openFiles();
    XcbClient x;
    const auto panel = X11PanelDesktop::create(x);
    const auto pointer = X11PointerWatcher::create(x);
    ASSERT_TRUE(panel && pointer);
    EXPECT_EQ(openFiles(), before);
    EXPECT_TRUE(x.isConnected());
    EXPECT_EQ(openFiles(), before + 1);
}

TEST(SharedConnection, AReleasedCoreMaskLeavesWhatAnotherInterestStillAsksFor) {
    XcbClient x;
    ASSERT_TRUE(x.isConnected());
    OtherClient other;
    const xcb_window_t window = other.makeWindow();
    int notices = 0;
    Subscription counting = x.addEventHandler([&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t&>(e).window == window)
            ++notices;
    });
    // One adapter follows the window's properties, another its properties and structure.
    x.selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    x.selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    EXPECT_EQ(maskOf(x, window), std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY));

    x.releaseEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    EXPECT_EQ(maskOf(x, window), std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY));
    other.setProperty(window, 1);
    readAll(x);
    EXPECT_EQ(notices, 1) << "the remaining interest lost its property notices";

    // The other interest ends too: nothing is left.
    x.releaseEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    EXPECT_EQ(maskOf(x, window), 0u);
    other.setProperty(window, 2);
    readAll(x);
    EXPECT_EQ(notices, 1) << "no interest is left, yet notices still came";

    // A release of what no one holds takes nothing from a later interest.
    x.releaseEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    x.selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    EXPECT_EQ(maskOf(x, window), std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE));
    other.setProperty(window, 3);
    readAll(x);
    EXPECT_EQ(notices, 2);
}

// The panel's raw button presses and the pointer watcher's raw motion, both
// on the root of one connection: each arrives while both watch, and either
// one's end leaves the other's events coming.
TEST(SharedConnection, ThePanelsPressesAndThePointerWatchersMotionBothArriveAndOutliveTheOther) {
    XcbClient x;
    ASSERT_TRUE(x.isConnected());
    auto panel = X11PanelDesktop::create(x);
    auto pointer = X11PointerWatcher::create(x);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(pointer) << "no XInput 2.1 or XFixes on this display";
    OtherClient hand;
    hand.moveTo(300, 300);
    readAll(x);

    // The watcher first, then the panel, whose presses alone would replace its motion.
    int panelPresses = 0, watcherPresses = 0, drags = 0;
    ASSERT_TRUE(pointer->start({[&] { ++watcherPresses; }, [&] { ++drags; }}));
    Subscription presses = panel->watchButtonPresses([&](int, int) { ++panelPresses; });
    ASSERT_TRUE(presses.isConnected());

    const auto pressAndDrag = [&](int x0) {
        hand.button(true);
        hand.moveTo(x0 + 40, 300);
        hand.moveTo(x0, 300);
        hand.button(false);
    };
    pressAndDrag(300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelPresses == 1 && watcherPresses == 1 && drags >= 2; }, patience))
        << panelPresses << " panel presses, " << watcherPresses << " watcher presses, " << drags << " drags";

    // The panel closes: the watcher still sees presses and motion.
    presses.reset();
    const int dragsBefore = drags;
    pressAndDrag(320);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcherPresses == 2 && drags >= dragsBefore + 2; }, patience))
        << watcherPresses << " watcher presses, " << drags - dragsBefore << " new drags";
    EXPECT_EQ(panelPresses, 1);

    // The panel opens again and the watcher stops: the panel still sees presses.
    presses = panel->watchButtonPresses([&](int, int) { ++panelPresses; });
    ASSERT_TRUE(presses.isConnected());
    pointer->stop();
    pressAndDrag(340);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panelPresses == 2; }, patience)) << panelPresses << " panel presses";
    readAll(x);
    EXPECT_EQ(watcherPresses, 2);

    // Both gone: nothing of XInput is selected on the root any more.
    presses.reset();
    auto selected =
        x.reply<xcb_input_xi_get_selected_events_reply_t>(xcb_input_xi_get_selected_events(x.connection(), x.root()).sequence);
    ASSERT_TRUE(selected);
    std::uint32_t any = 0;
    for (auto it = xcb_input_xi_get_selected_events_masks_iterator(selected.get()); it.rem > 0; xcb_input_event_mask_next(&it)) {
        const auto* bits = xcb_input_event_mask_mask(it.data);
        for (int i = 0; i < xcb_input_event_mask_mask_length(it.data); ++i) any |= bits[i];
    }
    EXPECT_EQ(any, 0u);
}

}  // namespace
