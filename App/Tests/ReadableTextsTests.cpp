// Every text of every window reads in both looks: each page of the main
// window, Settings, the panel and the shelf is opened in the light look,
// switched to dark and back while it stays open (as Light and dark on
// schedule switches it), and every text on it is measured on the rendered
// picture: 4.5:1 at least, 3:1 for large text. The lowest figure of each
// window in each look is printed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "App/AppDelegate.h"
#include "App/ToolServices.h"
#include "AppearanceScheduleTool/UI/FollowingAppearance.h"
#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "PellomarCore/Core/SettingsSelection.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/FakeWindowSystem.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/Testing/WindowFakes.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainView.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/SettingsWindowController.h"
#include "ShelfTool/Testing/ShelfFakes.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "ShelfTool/UI/ShelfView.h"
#include "ShelfTool/UI/ShelfWindowController.h"
#include "TextContrast.h"
#include "WindowSnapTool/Core/SnapShortcuts.h"

namespace {

// The real tools over fakes, in the states that colour their texts: New file's
// extension off (its warnings), a Handy settings change staged (its accent
// and status lines), Window snap without a window manager and with a key
// taken (its warnings), a shelf with a file gone missing.
struct World {
    TestServices test;
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    FakeWindowSystem windows;
    FakeLoginItem login;
    FakeWorkspace workspace;
    FakePreferences preferences;
    QTemporaryDir files;
    std::unique_ptr<ToolRegistry> registry;

    World() {
        windows.screenList = {{{0, 0, 1280, 800}, {0, 0, 1280, 800}}};
        windows.trusted = false;
        test.services.windowSystem = &windows;
        test.hotKeys.heldElsewhere.insert(FakeHotKeyBackend::combination(SnapShortcuts::defaults().front().shortcut));
        ToolServices own;
        own.handySettings.preferences = &preferences;
        registry = std::make_unique<ToolRegistry>(AppDelegate::tools(test.services, own), test.sharedDefaults);
        for (PellomarTool* tool : registry->tools()) registry->setEnabled(true, tool->id());
        registry->startEnabled();
        // New file's check of the extension ends: off.
        test.scheduler.advance(std::chrono::seconds(10));
        SettingsApplier& handy = dynamic_cast<HandySettingsTool&>(*registry->tool("handySettings")).applier();
        for (const auto& setting : handy.settings()) {
            if (setting.alreadySo) continue;
            handy.stage(setting.id, !handy.isOnNow(setting.id));
            break;
        }
    }
    ~World() { registry->stopAll(); }
};

void settle(World& world) {
    for (int i = 0; i < 3; ++i) {
        world.test.scheduler.runPending();
        QApplication::processEvents();
    }
}

// Shows `page` of `window` to the measuring, once it is open.
using Visit = std::function<void(const std::string& page, QWidget& window)>;

// Visits a page a screenful at a time where its scroll area (found once the page is built) holds more.
void scrolledThrough(World& world, const std::function<QScrollArea*()>& find, const std::string& page, QWidget& window,
                     const Visit& visit) {
    settle(world);
    QScrollArea* scroll = find();
    QScrollBar* bar = scroll ? scroll->verticalScrollBar() : nullptr;
    for (int at = 0, part = 1;; at += scroll->viewport()->height() - 60, ++part) {
        if (bar) bar->setValue(at);
        visit(part > 1 ? page + " part " + std::to_string(part) : page, window);
        if (!bar || at >= bar->maximum()) break;
    }
}

struct WindowCase {
    const char* name;
    std::function<void(World&, const Visit&)> tour;
};

const WindowCase windowCases[] = {
    {"main window",
     [](World& world, const Visit& visit) {
         MainWindowController main(*world.registry, MainActions{[] {}, [] {}, [] {}, [] {}}, world.test.notifications);
         main.show("");
         QWidget& window = *main.window();
         // As wide as it opens on a desktop's screen (the offscreen one is smaller).
         window.resize(1160, 720);
         auto* sections = window.findChild<QTabBar*>(QStringLiteral("sectionPicker"));
         ASSERT_TRUE(sections);
         for (int tab = 0; tab < sections->count(); ++tab) {
             sections->setCurrentIndex(tab);
             visit("tab " + sections->tabText(tab).toStdString(), window);
         }
         std::vector<std::string> pages{"help"};
         for (PellomarTool* tool : world.registry->tools()) pages.push_back(tool->id());
         for (const std::string& page : pages) {
             main.show(page);
             const auto detail = [&window] {
                 auto* view = window.findChild<MainView*>();
                 return view ? qobject_cast<QScrollArea*>(view->detailPage()) : nullptr;
             };
             scrolledThrough(world, detail, page, window, visit);
         }
         window.close();
     }},
    {"Settings",
     [](World& world, const Visit& visit) {
         SettingsWindowController settings(*world.registry, SettingsServices{world.login, world.workspace, nullptr, {}},
                                           world.test.notifications);
         std::vector<std::string> tabs{SettingsSelection::general};
         for (PellomarTool* tool : SettingsSelection::toolsWithOptions(*world.registry)) tabs.push_back(tool->id());
         tabs.push_back(SettingsSelection::permissions);
         for (const std::string& tab : tabs) {
             settings.show(tab);
             const auto page = [&settings] {
                 auto* view = settings.window()->findChild<SettingsView*>();
                 return view ? qobject_cast<QScrollArea*>(view->page()) : nullptr;
             };
             scrolledThrough(world, page, tab, *settings.window(), visit);
         }
         settings.window()->close();
     }},
    {"panel",
     [](World& world, const Visit& visit) {
         HomePanelView panel(*world.registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
         const int tabs = panel.picker() ? panel.picker()->count() : 1;
         for (int tab = 0; tab < tabs; ++tab) {
             if (panel.picker()) panel.picker()->setCurrentIndex(tab);
             // The panel's window gives it the height its layout takes at its width.
             panel.layout()->activate();
             panel.resize(panel.width(), panel.layout()->totalHeightForWidth(panel.width()));
             panel.show();
             visit("tab " + std::to_string(tab + 1), panel);
         }
     }},
    {"shelf",
     [](World& world, const Visit& visit) {
         // Its own shelf, whose files are found through bookmarks as the program finds them.
         const std::filesystem::path folder = world.files.path().toStdString();
         FakeBookmarks bookmarks;
         FakePointerWatcher pointer;
         ShelfTool shelf(world.test.services, {&bookmarks, &pointer}, folder / "Shelf.json");
         shelf.window().show();
         QWidget& window = *shelf.window().panel();
         visit("empty", window);
         std::ofstream(folder / "Quarterly report.pdf") << "x";
         std::ofstream(folder / "gone.txt") << "x";
         shelf.store().addFiles({folder / "Quarterly report.pdf", folder / "gone.txt"});
         std::filesystem::remove(folder / "gone.txt");
         shelf.store().addText("Meeting notes");
         shelf.store().addLink("https://www.example.org/page");
         // Sharing what cannot all be found leaves a note in the footer.
         shelf.window().view()->share(shelf.store().items());
         visit("items and a note", window);
         shelf.window().close();
     }},
};

// The lowest contrast measured in a window in one look, and the text that has it.
struct Lowest {
    double contrast = 21;
    std::string text;
};

TEST(ReadableTexts, EveryTextOfEveryWindowReadsInBothLooksAcrossASwitch) {
    QApplication::setPalette(FollowingAppearance::palette(false));
    const QString shots = qEnvironmentVariable("PELLOMAR_SHOTS_DIR");
    std::map<std::string, std::map<bool, Lowest>> lowest;
    for (const WindowCase& windowCase : windowCases) {
        SCOPED_TRACE(windowCase.name);
        World world;
        const Visit visit = [&](const std::string& page, QWidget& window) {
            SCOPED_TRACE(page);
            settle(world);
            // Opened in the light look, switched to dark and back with the page open.
            for (const bool dark : {true, false}) {
                FollowingAppearance::follow(dark);
                settle(world);
                const QImage picture = window.grab().toImage();
                ASSERT_EQ(picture.pixelColor(2, picture.height() - 3).lightness() < 128, dark)
                    << "the window's background follows";
                if (!shots.isEmpty()) {
                    QString name = QStringLiteral("%1-%2-%3.png")
                                       .arg(windowCase.name, QString::fromStdString(page), dark ? "dark" : "light");
                    picture.save(shots + u'/' + name.replace(u' ', u'-'));
                }
                const auto texts = TextContrast::shownTexts(window);
                EXPECT_FALSE(texts.empty());
                for (const auto& [text, widget, area, large] : texts) {
                    const double contrast = TextContrast::drawnContrast(picture, area);
                    EXPECT_GE(contrast, large ? 3.0 : 4.5)
                        << (dark ? "dark: \"" : "light: \"") << text.toStdString() << "\" (" << widget->metaObject()->className()
                        << " " << widget->objectName().toStdString() << ")";
                    Lowest& low = lowest[windowCase.name][dark];
                    if (contrast < low.contrast) low = {contrast, text.left(48).toStdString()};
                }
            }
        };
        windowCase.tour(world, visit);
    }
    for (const auto& [window, looks] : lowest) {
        std::printf("lowest contrast, %-11s light %5.2f:1 (\"%s\"), dark %5.2f:1 (\"%s\")\n", window.c_str(),
                    looks.at(false).contrast, looks.at(false).text.c_str(), looks.at(true).contrast, looks.at(true).text.c_str());
    }
    FollowingAppearance::follow(false);
}

}  // namespace
