/*
 * Tests how FrontFolder maps the file manager's answer about its front window, an optional path
 * text and an optional error number, to a result case. It also tests that `checked` counts only an
 * existing directory as a folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "NewFileTool/Core/FrontFolder.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {

using Case = FrontFolderResult::Case;

// One row: the path text or none, the error number or none, and the expected case; `name` labels
// the instance.
struct InterpretCase {
    std::string name;
    std::optional<std::string> path;
    std::optional<int> errorNumber;
    Case expected;
};

class FrontFolderInterpret : public ::testing::TestWithParam<InterpretCase> {};

TEST_P(FrontFolderInterpret, MapsTheAnswer) {
    const auto& c = GetParam();
    EXPECT_EQ(FrontFolder::interpret(c.path, c.errorNumber).kind, c.expected);
}

// Empty text means no window and a path means a folder; with no path, the error number picks the
// case, and with no number either the result is failed.
INSTANTIATE_TEST_SUITE_P(Answers, FrontFolderInterpret,
                         ::testing::Values(InterpretCase{"empty text", "", std::nullopt, Case::noWindow},
                                           InterpretCase{"a path", "/home/u", std::nullopt, Case::folder},
                                           InterpretCase{"nothing", std::nullopt, std::nullopt, Case::failed},
                                           InterpretCase{"refused", std::nullopt, -1743, Case::notPermitted},
                                           InterpretCase{"no such object", std::nullopt, -1728, Case::notAFolder},
                                           InterpretCase{"cannot coerce", std::nullopt, -1700, Case::notAFolder},
                                           InterpretCase{"time out", std::nullopt, -1712, Case::failed}),
                         caseName);

TEST(FrontFolder, OnlyAnExistingDirectoryIsAFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "front-folder-test";
    std::filesystem::create_directories(dir);
    // A one-byte regular file, to show that a path naming a file is not a folder.
    std::ofstream(dir / "file").put('x');
    // The folder result carries the directory's path.
    EXPECT_EQ(FrontFolder::checked(dir.string(), std::nullopt), (FrontFolderResult{Case::folder, dir}));
    // A file, a missing entry and a relative path all give notAFolder.
    for (const std::string& path : {(dir / "file").string(), (dir / "gone").string(), std::string("relative/dir")}) {
        EXPECT_EQ(FrontFolder::checked(path, std::nullopt).kind, Case::notAFolder) << path;
    }
    EXPECT_EQ(FrontFolder::checked("", std::nullopt).kind, Case::noWindow);
    // Removes the temporary tree, so the next run starts fresh.
    std::filesystem::remove_all(dir);
}

}  // namespace
