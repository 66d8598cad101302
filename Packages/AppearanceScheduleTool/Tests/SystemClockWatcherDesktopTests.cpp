#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "PellomarCore/Linux/SystemClockWatcher.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Points `folder`/localtime at a zone the way the system's tools do: a new link
// renamed over the old one.
void linkZone(const TempDir& folder, const std::string& zone) {
    fs::create_symlink("/usr/share/zoneinfo/" + zone, folder / "localtime.new");
    fs::rename(folder / "localtime.new", folder / "localtime");
}

// A zone change is reported once when the link names another zone; other
// files changing beside it are not a zone change.
TEST(SystemClockWatcher, ReportsAZoneChangeOnlyWhenTheZoneDiffers) {
    TempDir folder;
    linkZone(folder, "Europe/Amsterdam");
    SystemClockWatcher watcher(QString::fromStdString(folder.path().string()), [&folder] {
        const std::string target = fs::read_symlink(folder / "localtime").string();
        return target.substr(target.rfind("zoneinfo/") + 9);
    });
    int changes = 0;
    Subscription counting = watcher.timeZoneChanged.connect([&] { ++changes; });

    linkZone(folder, "America/New_York");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    std::ofstream(folder / "adjtime") << "0.0 0 0.0\n";  // something else in the folder
    linkZone(folder, "America/New_York");                // the same zone again
    linkZone(folder, "Asia/Tokyo");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 2; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
}

// Nothing is watched, and the zone not even read, until someone listens to
// either signal; the zone then read is the one later changes are told from.
TEST(SystemClockWatcher, WatchesFromTheFirstListenerOn) {
    TempDir folder;
    linkZone(folder, "Europe/Amsterdam");
    int reads = 0;
    SystemClockWatcher watcher(QString::fromStdString(folder.path().string()), [&folder, &reads] {
        ++reads;
        const std::string target = fs::read_symlink(folder / "localtime").string();
        return target.substr(target.rfind("zoneinfo/") + 9);
    });
    linkZone(folder, "Asia/Tokyo");
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 0);

    Subscription clock = watcher.clockChanged.connect([] {});
    EXPECT_EQ(reads, 1);
    int changes = 0;
    Subscription counting = watcher.timeZoneChanged.connect([&] { ++changes; });
    EXPECT_EQ(reads, 1);
    linkZone(folder, "America/New_York");
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
}

}  // namespace
