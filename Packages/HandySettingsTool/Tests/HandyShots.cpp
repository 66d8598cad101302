// Saves pictures of the Handy settings views in a folder, for a person to look
// at: status.png (the panel's row), main.png (first use), applied.png (after
// applying, with the way back), manual.png (the confined build's page),
// main-nl.png, main-fr.png and window.png (the page in the main window); fails
// when one of them is blank.
#include <QApplication>
#include <QPushButton>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "ViewShots.h"

namespace {

// The tool as the program makes it, over preferences that keep every key of the desktop's settings.
struct Shot {
    explicit Shot(bool confined = false) {
        ts.services.confined = confined;
        tool = std::make_unique<HandySettingsTool>(ts.services, HandySettingsServices{.preferences = &prefs}, nullptr,
                                                   [](const HandyViews::Confirmation&) { return true; });
    }
    TestServices ts;
    FakePreferences prefs;
    std::unique_ptr<HandySettingsTool> tool;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "handy-settings-shots");
    if (!shots) return 2;
    const QDir& folder = *shots;
    bool ok = true;
    {
        Shot first;
        ok &= ViewShots::save(*ViewShots::panelRow(*first.tool), folder, "status.png");
        ok &= ViewShots::save(*adoptView(first.tool->makeMain()), folder, "main.png");
    }
    {
        Shot applied;
        applied.tool->applier().apply();
        ok &= ViewShots::save(*adoptView(applied.tool->makeMain()), folder, "applied.png");
    }
    {
        Shot store(true);
        ok &= ViewShots::save(*ViewShots::panelRow(*store.tool), folder, "manual-status.png");
        QWidget* page = adoptView(store.tool->makeMain());
        page->findChild<QWidget*>(QStringLiteral("hiddenFiles"))->findChild<QPushButton*>(QStringLiteral("copy"))->click();
        ok &= ViewShots::save(*page, folder, "manual.png");
    }
    {
        Shot inWindow;
        std::vector<std::unique_ptr<PellomarTool>> tools;
        tools.push_back(std::move(inWindow.tool));
        ToolRegistry registry(std::move(tools), inWindow.ts.sharedDefaults);
        MainWindowController main(registry, MainActions{[] {}, [] {}, [] {}, [] {}}, inWindow.ts.notifications);
        main.show("handySettings");
        QApplication::processEvents();
        ok &= ViewShots::save(*main.window(), folder, "window.png", main.window()->size());
    }
    for (const char* language : {"nl", "fr"}) {
        Localization::setLanguage(language);
        Shot translated;
        const std::string name = std::string("main-") + language + ".png";
        ok &= ViewShots::save(*adoptView(translated.tool->makeMain()), folder, name.c_str());
        Localization::setLanguage("");
    }
    return ok ? 0 : 1;
}
