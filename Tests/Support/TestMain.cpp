// Entry point of the core test programs: each run gets its own configuration,
// data and runtime folders (set up by scripts/test-env), so no test touches the
// user's real settings.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
