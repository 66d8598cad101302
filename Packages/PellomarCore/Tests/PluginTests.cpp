#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/Plugin.h"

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

}  // namespace
