// Saves pictures of the shelf's views in a folder, for a person to look at:
// panel-empty.png, panel.png (items of each kind, one missing, one selected,
// a note), main.png, settings.png and status.png; fails when one is blank.
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <cstdio>
#include <fstream>

#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/Views.h"
#include "ShelfTool/Testing/ShelfFakes.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "ShelfTool/UI/ShelfView.h"
#include "ViewShots.h"

namespace {
// A keyboard whose S key types "s", as most layouts have it.
class LayoutWithS final : public KeyboardLayout {
public:
    std::optional<std::string> characters(std::uint32_t keyCode) const override {
        return keyCode == 1 ? std::optional<std::string>("s") : std::nullopt;
    }
    std::optional<std::uint32_t> keyCode(std::uint32_t, std::uint32_t) const override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "shelf-shots");
    if (!shots) return 2;
    const bool ok = ViewShots::inEachLanguage(*shots, [](const QDir& folder) {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        const QString work = QDir::temp().filePath(QStringLiteral("shelf-shots-%1").arg(QCoreApplication::applicationPid()));
        QDir(work).mkpath(QStringLiteral("Documents"));
        const std::filesystem::path root = work.toStdString();

        TestServices test;
        GlobalHotKey::BackendScope scope{&test.hotKeys};
        FakeBookmarks bookmarks;
        FakePointerWatcher pointer;
        LayoutWithS keyboard;
        test.services.keyboardLayout = &keyboard;
        ShelfTool tool(test.services, {&bookmarks, &pointer}, root / "Shelf.json");
        bool ok = true;
        tool.window().show();
        ok &= ViewShots::save(*tool.window().panel(), folder, "panel-empty.png", QSize(300, 380));

        std::ofstream(root / "Documents" / "Quarterly report with a long name 2026.pdf") << "x";
        std::ofstream(root / "Documents" / "gone.txt") << "x";
        tool.store().addFiles({root / "Documents" / "Quarterly report with a long name 2026.pdf", root / "Documents" / "gone.txt",
                               root / "Documents"});
        std::filesystem::remove(root / "Documents" / "gone.txt");
        tool.store().addText("Meeting notes\nsecond line");
        tool.store().addLink("https://www.example.org/some/page");
        ShelfView& view = *tool.window().view();
        view.select(tool.store().items()[3].id, {});
        view.share(tool.store().items());
        ok &= ViewShots::save(*tool.window().panel(), folder, "panel.png", QSize(300, 380));

        auto main = tool.makeMain();
        ok &= ViewShots::save(*main, folder, "main.png");
        auto settings = tool.makeSettings();
        ok &= ViewShots::save(*settings, folder, "settings.png");
        auto row = ViewShots::panelRow(tool);
        ok &= ViewShots::save(*row, folder, "status.png", QSize(320, 0));
        QDir(work).removeRecursively();
        return ok;
    });
    return ok ? 0 : 1;
}
