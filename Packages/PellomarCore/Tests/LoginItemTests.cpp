// The login item as an XDG autostart entry, on real files: what it reads back,
// what it refuses to overwrite, and an entry the desktop's validator accepts.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <fstream>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Linux/XdgAutostartLoginItem.h"
#include "TempDir.h"

namespace {
using Status = LoginItem::Status;

// The read is limited to 1 << 20 bytes. A failed read gives a marker text, so a later comparison
// fails with readable output.
std::string read(const std::filesystem::path& path) {
    return FileSystem::readFile(path, 1 << 20).value_or("<unreadable>");
}

// Creates any missing parent folders first, so the entry can be written where the folders do not
// yet exist.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(XdgAutostartLoginItem, AnAwkwardProgramPathRoundTripsAndValidates) {
    ScopedXdgHome home;
    // The folder name holds a space, a percent sign, quotes, a dollar sign, backquotes and a
    // backslash, all of which need escaping in an Exec line. parseExec must still return the path
    // as one argument.
    const std::filesystem::path program = home.path() / "Pellomar Kit 100% \"real\" $HOME `x` \\ dir" / "bin" / "pellomar-kit";
    XdgAutostartLoginItem item(program);
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.set(true);
    EXPECT_EQ(item.status(), Status::enabled);
    const auto path = XdgAutostartLoginItem::entryPath();
    // The entry lives in the autostart folder under the scoped home's config folder.
    EXPECT_EQ(path, home.path() / "config" / "autostart" / "org.pellomar.Kit.desktop");
    const auto keys = DesktopEntry::mainGroup(read(path));
    ASSERT_TRUE(keys);
    EXPECT_EQ(DesktopEntry::parseExec(keys->at("Exec")), std::vector<std::string>{program.string()});

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // When the validator tool is absent, the test is skipped rather than failed; the checks above
    // have already run.
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
    QProcess check;
    check.start(validator, {QString::fromStdString(path.string())});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
    // An exit code of 0 still allows warnings on standard output, so the output must also be
    // empty.
    EXPECT_TRUE(check.readAllStandardOutput().trimmed().isEmpty()) << "no warnings either";

    item.set(false);
    EXPECT_EQ(item.status(), Status::notRegistered);
    // Turning off removes the entry file the item wrote itself.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each case puts an entry the item did not write at the entry path. It then checks the reported
// status, that turning off does not delete a foreign entry, and that turning on takes the path
// while moving a foreign entry to a ".set-aside" name beside it.
TEST(XdgAutostartLoginItem, EntriesThatAreNotOursAreReportedAndSetAsideNeverOverwritten) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        Status status;
    };
    const std::filesystem::path program = "/opt/pellomar/bin/pellomar-kit";
    const Case cases[] = {
        {"another program's entry", [](auto& p) { write(p, "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n"); },
         Status::foreign},
        {"ours but hidden", [&](auto& p) { write(p, "[Desktop Entry]\nExec=" + program.string() + "\nHidden=true\n"); },
         Status::disabled},
        {"ours but off for the desktop",
         [&](auto& p) { write(p, "[Desktop Entry]\nExec=" + program.string() + "\nX-GNOME-Autostart-enabled=false\n"); },
         Status::disabled},
        {"a folder", [](auto& p) { std::filesystem::create_directories(p); }, Status::foreign},
        {"a link to our own entry",
         [&](auto& p) {
             // Even a symlink to a file holding exactly our own entry text is reported as foreign.
             write(p.string() + ".target", XdgAutostartLoginItem::entryText(program));
             std::filesystem::create_symlink(p.string() + ".target", p);
         },
         Status::foreign},
        {"no main group", [](auto& p) { write(p, "Exec=/opt/pellomar/bin/pellomar-kit\n"); }, Status::foreign},
    };
    for (const auto& c : cases) {
        // A new scoped home for each case, so every case starts with no entry.
        ScopedXdgHome home;
        XdgAutostartLoginItem item(program);
        const auto path = XdgAutostartLoginItem::entryPath();
        c.make(path);
        EXPECT_EQ(item.status(), c.status) << c.name;
        // Neither a foreign entry nor a disabled one counts as on.
        EXPECT_FALSE(item.isOn()) << c.name;

        item.set(false);
        if (c.status == Status::foreign) {
            // symlink_status checks the path itself without following a link, so the link case is
            // tested as a link.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.name << ": turning off leaves it";
        }
        item.set(true);
        EXPECT_EQ(item.status(), Status::enabled) << c.name;
        if (c.status == Status::foreign) {
            const auto aside = std::filesystem::path(path.string() + ".set-aside");
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside))) << c.name << ": set aside beside itself";
        }
    }
}

}  // namespace
