// What the panel draws of each tool's status, in every shipped language: at
// the panel's width every status shows whole, either its full text or its
// brief form, never a cut that could drop the reason; a brief form carries the
// full text in its tooltip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTabBar>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "App/AppDelegate.h"
#include "AppearanceScheduleTool/UI/FollowingAppearance.h"
#include "LockWhenAwayTool/Tests/LockToolFixture.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/LettersLayout.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "TextContrast.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"

namespace {

using M = Shortcut::Modifiers;
// Key codes that snapWithOwnKeys gives, in the order left, right, up, down, to the first four snap
// actions.
constexpr std::uint32_t leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;

// Whatever a state needs: fakes for the snap and lock tools, over one services record.
struct World {
    LockToolFixture lock;
    // Bound to the fixture's services record, so the lock tool, the snap tool and every other tool
    // built here share one; it must stay declared after `lock`, which owns it.
    TestServices& test = lock.test;
    // Declared after `test`, so the hot-key backend it is given already exists when the scope is
    // made.
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    FakeWindowSystem windows;
    LettersLayout letters;

    World() {
        // One screen, both of its rectangles spanning 1280x800.
        windows.screenList = {{{0, 0, 1280, 800}, {0, 0, 1280, 800}}};
        // Tools built after this see the fake window system, so a state can change its trust or
        // manager name before building them.
        test.services.windowSystem = &windows;
    }

    // Every tool the app builds, each started before the registry takes it.
    std::vector<std::unique_ptr<PellomarTool>> everyTool() {
        auto tools = AppDelegate::tools(test.services, {});
        for (auto& tool : tools) tool->start();
        return tools;
    }
    // The setter runs after the tool is switched on and before start, so the status computed at
    // start already reflects the state's shortcuts.
    std::unique_ptr<PellomarTool> snap(const std::function<void(WindowSnapTool&)>& set) {
        auto tool = std::make_unique<WindowSnapTool>(test.services, nullptr);
        tool->setOn(true);
        set(*tool);
        tool->start();
        return tool;
    }
    // The last `taken` of the default snap keys held by another program.
    std::unique_ptr<PellomarTool> snapWithTaken(int taken) {
        // With N defaults and taken 2, entries N-2 and N-1 are marked held elsewhere; `taken` must
        // lie between 0 and N.
        const auto& defaults = SnapShortcuts::defaults();
        for (std::size_t i = defaults.size() - static_cast<std::size_t>(taken); i < defaults.size(); ++i)
            test.hotKeys.heldElsewhere.insert(FakeHotKeyBackend::combination(defaults[i].shortcut));
        return snap([](WindowSnapTool&) {});
    }
    std::unique_ptr<PellomarTool> snapWithOwnKeys(std::int64_t modifiers) {
        return snap([modifiers](WindowSnapTool& tool) {
            // Pairs each key with the first four actions of allCases in order, so allCases needs
            // at least four.
            const std::uint32_t keys[] = {leftArrow, rightArrow, upArrow, downArrow};
            for (std::size_t i = 0; i < 4; ++i)
                tool.shortcuts().setShortcut(SnapActions::allCases[i], Shortcut(keys[i], modifiers));
        });
    }
    // A nullopt Bluetooth state sends no report, leaving the tool waiting for the watched device.
    std::unique_ptr<PellomarTool> lockWith(bool locker, std::optional<BleState> bluetooth) {
        lock.locker.available = locker;
        lock.watching("AA:BB", "Pixel 7");
        if (bluetooth) lock.bluetooth.latest->report(*bluetooth);
        // Moves the fixture's tool out, so a World serves one lockWith call.
        return std::move(lock.tool);
    }
};

// A named panel state: the name labels the trace and the saved picture's index follows its place
// in `states`, and `tools` builds its tools inside the World it is given.
struct PanelState {
    const char* name;
    std::function<std::vector<std::unique_ptr<PellomarTool>>(World&)> tools;
};

std::vector<std::unique_ptr<PellomarTool>> one(std::unique_ptr<PellomarTool> tool) {
    std::vector<std::unique_ptr<PellomarTool>> list;
    list.push_back(std::move(tool));
    return list;
}

// Each entry is rebuilt in a fresh World for every language, so no state leaks into the next.
const PanelState states[] = {
    {"every tool as it starts", [](World& w) { return w.everyTool(); }},
    // Show desktop's Ctrl+Alt+Super+D, with a note on the order of its keys.
    {"every tool under IceWM",
     [](World& w) {
         w.windows.managerName = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
         // The letters layout is set only for this state, so keys here are named through it.
         w.test.services.keyboardLayout = &w.letters;
         return w.everyTool();
     }},
    {"snap: no window manager",
     [](World& w) {
         // An untrusted window system stands for running without a window manager.
         w.windows.trusted = false;
         return one(w.snap([](WindowSnapTool&) {}));
     }},
    {"snap: one key taken", [](World& w) { return one(w.snapWithTaken(1)); }},
    {"snap: two keys taken", [](World& w) { return one(w.snapWithTaken(2)); }},
    {"snap: every key taken", [](World& w) { return one(w.snapWithTaken(4)); }},
    {"snap: own keys", [](World& w) { return one(w.snapWithOwnKeys(M::control | M::option | M::shift)); }},
    {"snap: own keys with Super under IceWM",
     [](World& w) {
         w.windows.managerName = "IceWM 3.3.1 (Linux 6.1.0/x86_64)";
         return one(w.snapWithOwnKeys(M::control | M::command));
     }},
    {"snap: no keys",
     [](World& w) {
         // Clears every snap action's shortcut, leaving the tool with no keys at all.
         return one(w.snap([](WindowSnapTool& tool) {
             for (SnapAction action : SnapActions::allCases) tool.shortcuts().setShortcut(action, std::nullopt);
         }));
     }},
    {"lock: waiting for the device", [](World& w) { return one(w.lockWith(true, std::nullopt)); }},
    {"lock: no locker", [](World& w) { return one(w.lockWith(false, std::nullopt)); }},
    {"lock: Bluetooth off", [](World& w) { return one(w.lockWith(true, BleState::poweredOff)); }},
    {"lock: Bluetooth not allowed", [](World& w) { return one(w.lockWith(true, BleState::unauthorized)); }},
    {"lock: Bluetooth not running", [](World& w) { return one(w.lockWith(true, BleState::serviceMissing)); }},
    {"lock: no Bluetooth adapter", [](World& w) { return one(w.lockWith(true, BleState::unsupported)); }},
    {"lock: no locker, Bluetooth off", [](World& w) { return one(w.lockWith(false, BleState::poweredOff)); }},
    {"lock: no locker, Bluetooth not allowed", [](World& w) { return one(w.lockWith(false, BleState::unauthorized)); }},
    {"lock: no locker, Bluetooth not running", [](World& w) { return one(w.lockWith(false, BleState::serviceMissing)); }},
    {"lock: no locker, no Bluetooth adapter", [](World& w) { return one(w.lockWith(false, BleState::unsupported)); }},
};

// Lays the panel out as its window does: its width, and the height its layout takes there.
void layOut(HomePanelView& panel) {
    // Activating first makes totalHeightForWidth measure the current contents; without it a tab
    // switch could leave the old height.
    panel.layout()->activate();
    panel.resize(panel.width(), panel.layout()->totalHeightForWidth(panel.width()));
    panel.show();
    QApplication::processEvents();
}

// With PELLOMAR_SHOTS_DIR set, each panel is also saved there as
// panel-status-<language>-<state>.png, for a person to look at.
void save(HomePanelView& panel, const char* language, std::size_t state) {
    const QString folder = qEnvironmentVariable("PELLOMAR_SHOTS_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // The state index is written 1-based and padded to two digits: index 3 under nl gives
    // panel-status-nl-04.png.
    panel.grab().save(
        QStringLiteral("%1/panel-status-%2-%3.png").arg(folder, QLatin1String(language)).arg(state + 1, 2, 10, QChar(u'0')));
}

TEST(PanelStatus, EveryStatusShowsWholeAtThePanelsWidthInEveryLanguage) {
    for (const char* language : {"en", "nl", "fr"}) {
        Localization::setLanguage(language);
        for (std::size_t index = 0; index < std::size(states); ++index) {
            const PanelState& state = states[index];
            SCOPED_TRACE(std::string(language) + ", " + state.name);
            // A fresh World per state and language; the registry below is declared after it, so it
            // is destroyed first.
            World world;
            ToolRegistry registry(state.tools(world), world.test.sharedDefaults);
            // Every tool is enabled so the panel lists each one and shows its status.
            for (PellomarTool* tool : registry.tools()) registry.setEnabled(true, tool->id());
            HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
            layOut(panel);
            // Without a tab picker the panel has one page, visited once.
            const int tabs = panel.picker() ? panel.picker()->count() : 1;
            for (int tab = 0; tab < tabs; ++tab) {
                if (panel.picker()) panel.picker()->setCurrentIndex(tab);
                // Laid out again after the switch, since the new tab's statuses can need another
                // height.
                layOut(panel);
                for (StatusLabel* status : panel.findChildren<StatusLabel*>()) {
                    // Hidden statuses and empty texts are not checked.
                    if (!status->isVisibleTo(&panel) || status->plainText().isEmpty()) continue;
                    const QString shown = status->shownText();
                    const bool brief = shown != status->plainText();
                    // A shown text that is neither the full text nor the brief form counts as a
                    // cut.
                    EXPECT_TRUE(!brief || shown == status->briefText())
                        << "cut: \"" << shown.toStdString() << "\" of \"" << status->plainText().toStdString() << "\"";
                    // The label's height must be at least what its text needs at its width, so no
                    // wrapped line is clipped.
                    EXPECT_GE(status->height(), status->heightForWidth(status->width())) << shown.toStdString();
                    // The tooltip holds the full text exactly when the brief form is shown, and is
                    // empty otherwise.
                    EXPECT_EQ(status->toolTip(), brief ? status->plainText() : QString()) << shown.toStdString();
                }
            }
            save(panel, language, index);
            // Tools are stopped while the World they use still exists.
            for (PellomarTool* tool : registry.tools()) tool->stop();
        }
    }
    // Later tests start in the default language.
    Localization::setLanguage("");
}

// The panel open while the desktop turns dark, and light again, as Light and
// dark on schedule does it: every text in it, the secondary lines (version,
// statuses) too, is drawn in the new palette's colours and stays readable.
TEST(PanelStatus, AnOpenPanelRedrawsEveryTextInTheNewPalette) {
    World world;
    ToolRegistry registry(world.everyTool(), world.test.sharedDefaults);
    for (PellomarTool* tool : registry.tools()) registry.setEnabled(true, tool->id());
    // The application starts in the light palette, so the first pass measures the look the panel
    // opened in.
    QApplication::setPalette(FollowingAppearance::palette(false));
    HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
    layOut(panel);
    const QString shots = qEnvironmentVariable("PELLOMAR_SHOTS_DIR");
    // Light, dark, then light again: the panel stays open across both switches, so each redraw
    // must follow the palette.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        FollowingAppearance::follow(dark);
        QApplication::processEvents();
        const QImage picture = panel.grab().toImage();
        // The pixel at (2, 2) is taken as background; lightness under 128 counts as dark, and a
        // mismatch ends this test there.
        ASSERT_EQ(picture.pixelColor(2, 2).lightness() < 128, dark) << "the panel's background follows";
        if (!shots.isEmpty()) picture.save(shots + QStringLiteral("/panel-open-across-") + (dark ? "dark" : "light") + ".png");
        const auto texts = TextContrast::shownTexts(panel);
        // At least ten texts must be found, so a panel whose texts went undetected cannot pass.
        EXPECT_GE(texts.size(), 10u);
        int secondary = 0;
        for (const auto& [text, widget, area, large] : texts) {
            const double contrast = TextContrast::drawnContrast(picture, area);
            // Every text here is held to 3:1 whatever its size.
            EXPECT_GE(contrast, 3.0) << text.toStdString() << " (" << widget->metaObject()->className() << ")";
            // Counts the widget named version and every status label, which must be among the
            // measured texts.
            secondary += widget->objectName() == QLatin1String("version") || qobject_cast<StatusLabel*>(widget) ? 1 : 0;
        }
        EXPECT_GE(secondary, 4) << "the version and the statuses are among the texts measured";
    }
    // Stops the tools before the World they were built over is destroyed.
    for (PellomarTool* tool : registry.tools()) tool->stop();
}

}  // namespace
