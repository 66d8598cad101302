#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::map<std::string, DefaultsValue> everyType() {
    return {
        {"b", DefaultsValue(false)},
        {"i", DefaultsValue(std::int64_t{-42})},
        {"d", DefaultsValue(2.0)},
        {"t", DefaultsValue("false")},
        {"data", DefaultsValue(DefaultsValue::Data{0, 1, 2, 255})},
        {"empty", DefaultsValue(DefaultsValue::Data{})},
        {"date", DefaultsValue(DefaultsDate{788918400.5})},
        {"list", DefaultsValue::textList({"a", "b"})},
        {"dict", DefaultsValue(DefaultsValue::Dictionary{{"k", DefaultsValue(1)}, {"n", DefaultsValue(DefaultsValue::List{})}})}};
}

TEST(FileDefaults, EveryTypeSurvivesAFreshStoreObject) {
    TempDir dir;
    const auto file = dir / "suite.json";
    {
        FileDefaults writer(file);
        for (const auto& [k, v] : everyType()) writer.set(k, v);
    }
    FileDefaults reader(file);
    EXPECT_EQ(reader.snapshot(), everyType());
    // Typed readers keep types apart: a double is not an integer, the text "false" is not a Boolean.
    EXPECT_EQ(reader.real("d"), 2.0);
    EXPECT_EQ(reader.integer("d"), std::nullopt);
    EXPECT_EQ(reader.boolean("t"), std::nullopt);
    EXPECT_EQ(reader.boolean("b"), false);
    EXPECT_EQ(reader.data("empty"), DefaultsValue::Data{});
    EXPECT_EQ(reader.textList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.textList("dict"), std::nullopt);
    EXPECT_FALSE(reader.contains("absent"));
}

TEST(FileDefaults, TwoStoreObjectsSeeEachOthersWritesAndRemovals) {
    TempDir dir;
    FileDefaults a(dir / "suite.json");
    FileDefaults b(dir / "suite.json");
    a.set("x", DefaultsValue(1));
    EXPECT_EQ(b.integer("x"), 1);
    b.set("x", DefaultsValue(2));
    b.set("y", DefaultsValue("z"));
    EXPECT_EQ(a.integer("x"), 2);
    a.remove("x");
    EXPECT_FALSE(b.contains("x"));
    EXPECT_EQ(b.text("y"), "z");
}

TEST(FileDefaults, AnUnreadableFileIsSetAsideAndKept) {
    struct Case {
        const char* name;
        std::string content;
    };
    for (const auto& c : {Case{"not json", "{ this is not"}, Case{"wrong shape", R"({"values": [1,2]})"},
                          Case{"untagged value", R"({"format":1,"values":{"k": true}})"},
                          Case{"bad base64", R"({"format":1,"values":{"k": {"data": "@@@"}}})"}}) {
        TempDir dir;
        const auto file = dir / "suite.json";
        writeText(file, c.content);
        FileDefaults store(file);
        EXPECT_TRUE(store.snapshot().empty()) << c.name;
        const auto aside = fs::path(file.string() + ".corrupt");
        ASSERT_TRUE(fs::exists(aside)) << c.name;
        std::ifstream in(aside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;

        // A second corrupt file does not replace the first one set aside.
        writeText(file, "garbage");
        FileDefaults again(file);
        EXPECT_TRUE(again.snapshot().empty());
        EXPECT_TRUE(fs::exists(file.string() + ".corrupt-2")) << c.name;

        again.set("k", DefaultsValue(true));
        EXPECT_EQ(FileDefaults(file).boolean("k"), true) << c.name;
    }
}

TEST(FileDefaults, TwoProcessesWritingAtOnceLoseNoWrite) {
    TempDir dir;
    const auto file = dir / "shared.json";
    // The writer program sits beside this test program, in the same sanitizer build.
    const std::string program = siblingProgram("defaults-writer");
    constexpr int count = 150;
    std::vector<pid_t> pids;
    for (const char* prefix : {"first", "second"}) {
        pid_t pid = 0;
        std::string countText = std::to_string(count);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), const_cast<char*>(prefix),
                        countText.data(), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0) << program;
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto values = FileDefaults(file).snapshot();
    EXPECT_EQ(values.size(), 2u * count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(values.at("first." + std::to_string(i)), DefaultsValue(i));
        EXPECT_EQ(values.at("second." + std::to_string(i)), DefaultsValue(i));
    }
}

TEST(AppGroup, EachReadIsANewStoreOverTheSameSuite) {
    ScopedXdgHome home;
    auto a = AppGroup::defaults();
    auto b = AppGroup::defaults();
    EXPECT_NE(a.get(), b.get());
    a->set("tool.shelf.enabled", DefaultsValue(false));
    EXPECT_EQ(b->boolean("tool.shelf.enabled"), false);
    EXPECT_EQ(AppGroup::id(), "PELLOMAR01.org.pellomar.Kit");
    // The program's own settings are a different suite.
    EXPECT_FALSE(AppGroup::standardDefaults()->contains("tool.shelf.enabled"));
}

TEST(AppGroup, ContainerIsAPrivateFolderAndIsRefusedWhenItIsALink) {
    ScopedXdgHome home;
    auto container = AppGroup::containerURL();
    ASSERT_TRUE(container);
    struct stat st {};
    ASSERT_EQ(::stat(container->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove(*container);
    fs::create_directory(home.path() / "elsewhere");
    fs::create_directory_symlink(home.path() / "elsewhere", *container);
    EXPECT_EQ(AppGroup::containerURL(), std::nullopt);
}

}  // namespace
