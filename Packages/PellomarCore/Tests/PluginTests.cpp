#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/Plugin.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

// A plug-in built for this test: it exports one function.
TEST(Plugin, LoadsOnFirstUseAndFindsItsFunctions) {
    Plugin plugin("libpellomar-test-plugin.so");
    EXPECT_FALSE(plugin.isLoaded());
    auto* answer = plugin.function<int()>("pellomar_test_plugin_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(plugin.isLoaded());
    EXPECT_EQ(answer(), 42);
}

TEST(Plugin, AMissingLibraryOrFunctionIsNullAndLogged) {
    std::vector<std::string> errors;
    Log::setSink([&errors](const LogRecord& r) {
        if (r.level == LogRecord::Level::error) errors.push_back(r.message);
    });
    Plugin missing("libpellomar-no-such-plugin.so");
    EXPECT_EQ(missing.function<int()>("anything"), nullptr);
    EXPECT_EQ(missing.function<int()>("anything"), nullptr);  // tried once
    Plugin plugin("libpellomar-test-plugin.so");
    EXPECT_EQ(plugin.function<int()>("no_such_function"), nullptr);
    EXPECT_NE(plugin.function<int()>("pellomar_test_plugin_answer"), nullptr);
    Log::setSink({});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("libpellomar-no-such-plugin.so"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("no_such_function"), std::string::npos) << errors[1];
}

// What lies at a plug-in's name may be anything: only a regular file is
// loaded, and a FIFO or a folder there fails at once instead of blocking the
// first use for good.
TEST(Plugin, OnlyARegularFileIsLoaded) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "libfifo.so").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "libfolder.so").c_str(), 0700), 0);
    Plugin::setFolderForTests(dir.path());
    for (const char* name : {"libfifo.so", "libfolder.so"}) {
        auto loading = std::async(std::launch::async, [name] {
            Plugin plugin(name);
            return plugin.function<int()>("anything") == nullptr && !plugin.isLoaded();
        });
        if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": the load blocks";
            // A writer that comes and goes lets the blocked open end.
            ::close(::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_TRUE(loading.get()) << name;
    }
    Plugin::setFolderForTests({});
}

// The program takes its plug-ins from its own lib/ folder: the environment names no other.
TEST(Plugin, TheEnvironmentDoesNotChooseTheFolder) {
    const std::filesystem::path own = Plugin::folder();
    {
        const ScopedEnv elsewhere("PELLOMAR_PLUGIN_DIR", "/tmp");
        EXPECT_EQ(Plugin::folder(), own);
    }
    EXPECT_EQ(own.filename(), "lib");
}

}  // namespace
