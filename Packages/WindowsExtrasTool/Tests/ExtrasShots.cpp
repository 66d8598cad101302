// Saves pictures of Show desktop's and the Shortcut guide's views in a folder,
// for a person to look at: show-desktop-status.png, show-desktop-panel.png (its
// row in the panel, at the panel's width), show-desktop-main.png,
// show-desktop-failed.png, show-desktop-settings.png, guide-status.png,
// guide.png, guide-delete.png and guide-nothing-found.png, and fails when one
// of them is blank. Runs on any Qt platform, offscreen included (the ui lane
// runs it).
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <cstdio>

#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/Views.h"
#include "ViewShots.h"
#include "WindowsExtrasTool/Testing/FakeDockMessenger.h"
#include "WindowsExtrasTool/UI/ShortcutGuideTool.h"
#include "WindowsExtrasTool/UI/ShortcutGuideView.h"
#include "WindowsExtrasTool/UI/ShowDesktopTool.h"

namespace {
// A keyboard whose D key types "d", as most layouts have it.
class LayoutWithD final : public KeyboardLayout {
public:
    std::optional<std::string> characters(std::uint32_t keyCode) const override {
        return keyCode == 2 ? std::optional<std::string>("d") : std::nullopt;
    }
    std::optional<std::uint32_t> keyCode(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "windows-extras-shots");
    if (!shots) return 2;
    const bool ok = ViewShots::inEachLanguage(*shots, [](const QDir& folder) {
        TestServices test;
        LayoutWithD layout;
        test.services.keyboardLayout = &layout;
        GlobalHotKey::BackendScope scope(&test.hotKeys);
        auto messenger = std::make_unique<FakeDockMessenger>();
        FakeDockMessenger& dock = *messenger;
        ShowDesktopTool showDesktop(std::make_unique<ShowDesktopController>(std::move(messenger)), test.services);
        ShortcutGuideTool guide(test.services);

        bool ok = true;
        ok &= ViewShots::save(*ViewShots::panelRow(showDesktop), folder, "show-desktop-status.png");
        {
            std::vector<std::unique_ptr<PellomarTool>> tools;
            tools.push_back(std::make_unique<ShowDesktopTool>(
                std::make_unique<ShowDesktopController>(std::make_unique<FakeDockMessenger>()), test.services));
            ToolRegistry registry(std::move(tools), test.standardDefaults);
            registry.setEnabled(true, "showDesktop");
            HomePanelView panel(registry, QStringLiteral("1.0"), {}, {}, {}, {}, {});
            ok &= ViewShots::save(panel, folder, "show-desktop-panel.png", panel.sizeHint());
        }
        ok &= ViewShots::save(*adoptView(showDesktop.makeMain()), folder, "show-desktop-main.png");
        ok &= ViewShots::save(*adoptView(showDesktop.makeSettings()), folder, "show-desktop-settings.png");
        dock.works = false;
        showDesktop.controller().toggle();
        ok &= ViewShots::save(*adoptView(showDesktop.makeMain()), folder, "show-desktop-failed.png");
        ok &= ViewShots::save(*ViewShots::panelRow(guide), folder, "guide-status.png");
        ok &= ViewShots::save(*adoptView(guide.makeMain()), folder, "guide.png", QSize(560, 640));
        for (const auto& [query, name] : {std::pair{"delete", "guide-delete.png"}, std::pair{"zzz", "guide-nothing-found.png"}}) {
            ShortcutGuideView view;
            view.setQuery(QString::fromLatin1(query));
            ok &= ViewShots::save(view, folder, name, QSize(560, 320));
        }
        return ok;
    });
    return ok ? 0 : 1;
}
