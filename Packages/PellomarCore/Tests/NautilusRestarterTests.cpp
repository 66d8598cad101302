// The file manager's restarter, over a stand-in program in its place.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Linux/NautilusRestarter.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {
// No bus: Nautilus reads as not running.
bool restartWith(const QString& program) {
    NautilusRestarter restarter(program, ReconnectingBus(QDBusConnection(QStringLiteral("pellomar-test-no-bus"))));
    std::optional<bool> outcome;
    restarter.restart([&](bool ok) { outcome = ok; });
    EXPECT_FALSE(outcome) << "reported later, on the main thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(false);
}
}  // namespace

// Not running, Nautilus is only started, with a window, which keeps it running.
TEST(NautilusRestarter, StartsNautilusWithAWindowWhenItIsNotRunning) {
    TempDir dir;
    const fs::path log = dir / "calls";
    const fs::path fake = dir / "nautilus";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    EXPECT_TRUE(restartWith(QString::fromStdString(fake.string())));
    auto calls = [&] {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    // Nautilus is started detached: wait until it has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls().empty(); }, 10000));
    EXPECT_EQ(calls(), (std::vector<std::string>{"--new-window"}));
}

TEST(NautilusRestarter, FailsWhenNautilusIsNotInstalled) {
    EXPECT_FALSE(restartWith(QStringLiteral("pellomar-test-no-such-file-manager")));
    TempDir dir;
    EXPECT_FALSE(restartWith(QString::fromStdString((dir / "missing").string())));
}
