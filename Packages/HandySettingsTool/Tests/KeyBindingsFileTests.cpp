#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "HandySettingsTool/Core/KeyBindingsFile.h"
#include "HandySettingsTool/Core/PropertyList.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
const std::string home = "\xEF\x9C\xA9";
const std::string end = "\xEF\x9C\xAB";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

DefaultsValue::Dictionary dictionaryOf(const fs::path& p) {
    const auto v = PropertyList::parse(slurp(p));
    return v && v->asDictionary() ? *v->asDictionary() : DefaultsValue::Dictionary{};
}

struct KeyBindings : ::testing::Test {
    TempDir dir;
    KeyBindingsFile file{dir / "Library/KeyBindings/DefaultKeyBinding.dict"};
};

TEST_F(KeyBindings, NoFileTurnOnCreatesItAndTurnOffDeletesIt) {
    EXPECT_FALSE(file.isOn());
    EXPECT_EQ(file.turnOn(), std::nullopt);
    EXPECT_TRUE(file.isOn());
    EXPECT_EQ(dictionaryOf(file.url()).size(), 8u);
    EXPECT_FALSE(fs::exists(file.backupPath()));
    const auto added = PropertyList::parse(slurp(file.addedListPath()));
    ASSERT_TRUE(added);
    // Sorted by code point, as UTF-8 byte order gives it.
    EXPECT_EQ(added->asTextList(),
              (std::vector<std::string>{"$" + home, "$" + end, "^$" + home, "^$" + end, "^" + home, "^" + end, home, end}));
    EXPECT_EQ(file.turnOff(), std::nullopt);
    EXPECT_FALSE(fs::exists(file.url()));
    EXPECT_FALSE(fs::exists(file.addedListPath()));
}

TEST_F(KeyBindings, UserFileIsBackedUpOnceAndItsOwnBindingsStay) {
    const std::string original =
        "/* my keys */\n{\n  \"~\\010\" = \"deleteWordBackward:\";\n  \"\\UF729\" = \"moveToBeginningOfParagraph:\";\n"
        "  \"^w\" = { \"a\" = (\"x\", \"y\"); };\n}\n";
    put(file.url(), original);
    EXPECT_EQ(file.turnOn(), std::nullopt);
    EXPECT_EQ(slurp(file.backupPath()), original);
    EXPECT_FALSE(file.isOn());  // Home keeps the user's action
    auto dict = dictionaryOf(file.url());
    EXPECT_EQ(dict.at(home), DefaultsValue("moveToBeginningOfParagraph:"));
    EXPECT_EQ(dict.at("~\b"), DefaultsValue("deleteWordBackward:"));
    EXPECT_EQ(dict.size(), 10u);
    // A second turnOn finds nothing to add and writes nothing.
    struct stat before {};
    ::stat(file.url().c_str(), &before);
    EXPECT_EQ(file.turnOn(), std::nullopt);
    struct stat after {};
    ::stat(file.url().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // The user changes an added key; turnOff leaves it and the user's entries.
    dict.insert_or_assign("^" + end, DefaultsValue("mine:"));
    put(file.url(), *PropertyList::toXML(DefaultsValue(dict)));
    EXPECT_EQ(file.turnOff(), std::nullopt);
    dict = dictionaryOf(file.url());
    EXPECT_EQ(dict.size(), 4u);
    EXPECT_EQ(dict.at("^" + end), DefaultsValue("mine:"));
    EXPECT_FALSE(fs::exists(file.addedListPath()));
    EXPECT_EQ(slurp(file.backupPath()), original);
}

TEST_F(KeyBindings, AFileThatExistedStaysEvenWhenEmpty) {
    put(file.url(), "{}");
    ASSERT_EQ(file.turnOn(), std::nullopt);
    ASSERT_EQ(file.turnOff(), std::nullopt);
    ASSERT_TRUE(fs::exists(file.url()));
    EXPECT_TRUE(dictionaryOf(file.url()).empty());
}

TEST_F(KeyBindings, HandEnteredBindingsAndALostListAreNeverRemoved) {
    ASSERT_EQ(file.turnOn(), std::nullopt);
    fs::remove(file.addedListPath());
    EXPECT_EQ(file.turnOff(), std::nullopt);
    EXPECT_TRUE(file.isOn());
    put(file.addedListPath(), "garbage(");
    EXPECT_EQ(file.turnOff(), std::nullopt);
    EXPECT_TRUE(file.isOn());
}

TEST_F(KeyBindings, ToolFileWithUserEntriesIsBackedUpBeforeTheWrite) {
    ASSERT_EQ(file.turnOn(), std::nullopt);
    auto dict = dictionaryOf(file.url());
    dict.insert_or_assign("^a", DefaultsValue("selectAll:"));
    put(file.url(), *PropertyList::toXML(DefaultsValue(dict)));
    ASSERT_EQ(file.turnOff(), std::nullopt);
    EXPECT_EQ(dictionaryOf(file.url()).size(), 1u);
    EXPECT_EQ(dictionaryOf(file.backupPath()).size(), 9u);
}

TEST_F(KeyBindings, UnreadableFilesAreNeverWrittenOver) {
    for (const std::string& bad :
         std::vector<std::string>{"not a plist {", "(\"a\", \"b\")", "bplist00garbage", "<plist><array/></plist>"}) {
        put(file.url(), bad);
        EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::unreadable) << bad;
        EXPECT_EQ(file.turnOff(), KeyBindingsFile::Failure::unreadable) << bad;
        EXPECT_FALSE(file.isOn());
        EXPECT_EQ(slurp(file.url()), bad);
    }
}

TEST_F(KeyBindings, AFolderThatCannotBeWrittenFailsWithoutChanges) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    put(file.url(), "{ a = b; }");
    fs::permissions(file.url().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    fs::permissions(file.url().parent_path(), fs::perms::owner_all);
    EXPECT_EQ(slurp(file.url()), "{ a = b; }");
}

TEST_F(KeyBindings, ControlCharactersReadBackAfterTheWrite) {
    put(file.url(), "{ \"\\033\" = \"cancel:\"; }");
    ASSERT_EQ(file.turnOn(), std::nullopt);
    EXPECT_TRUE(file.isOn());
    EXPECT_EQ(dictionaryOf(file.url()).at("\x1b"), DefaultsValue("cancel:"));
}

TEST_F(KeyBindings, ALinkStaysALink) {
    put(dir / "dotfiles/keys.dict", "{ a = b; }");
    fs::create_directories(file.url().parent_path());
    fs::create_symlink(dir / "dotfiles/keys.dict", file.url());
    ASSERT_EQ(file.turnOn(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file.url()));
    EXPECT_EQ(dictionaryOf(dir / "dotfiles/keys.dict").size(), 9u);
    EXPECT_EQ(slurp(file.backupPath()), "{ a = b; }");
}

TEST(PropertyList, FormsReadTheSame) {
    const std::string text =
        "// comment\n{ \"\\UF729\" = \"moveToBeginningOfLine:\"; plain = yes_1.2; data = <0aFF>; list = (a, \"b c\",); "
        "nested = { \"^\\\"q\" = x; }; }";
    const auto fromText = PropertyList::parse(text);
    ASSERT_TRUE(fromText);
    const auto xml = PropertyList::toXML(*fromText);
    ASSERT_TRUE(xml);
    EXPECT_EQ(PropertyList::parse(*xml), fromText);
    EXPECT_EQ(fromText->asDictionary()->at(home), DefaultsValue("moveToBeginningOfLine:"));
    EXPECT_EQ(fromText->asDictionary()->at("data"), DefaultsValue(DefaultsValue::Data{0x0a, 0xff}));
    EXPECT_TRUE(fromText->asDictionary()->at("nested").asDictionary()->contains("^\"q"));
    // A top level of pairs without braces.
    EXPECT_EQ(PropertyList::parse("a = b; c = \"d\";"),
              DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue("b")}, {"c", DefaultsValue("d")}}));
    // XML with every kind of element, entities and references.
    const auto all = PropertyList::parse(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\"><dict><key>a&amp;b</key><string>x&#x41;&lt;</string>"
        "<key>t</key><true/><key>n</key><integer>-3</integer><key>r</key><real>1.5</real><key>e</key><string/>"
        "<key>l</key><array><false/><data>AAE=</data><date>2001-01-01T00:01:00Z</date></array></dict></plist>");
    ASSERT_TRUE(all);
    const auto& d = *all->asDictionary();
    EXPECT_EQ(d.at("a&b"), DefaultsValue("xA<"));
    EXPECT_EQ(d.at("n"), DefaultsValue(std::int64_t{-3}));
    EXPECT_EQ(d.at("e"), DefaultsValue(""));
    EXPECT_EQ(d.at("l").asList()->at(2), DefaultsValue(DefaultsDate{60}));
    EXPECT_EQ(PropertyList::parse(*PropertyList::toXML(*all)), all);
    // Malformed and too deep.
    for (const std::string& bad :
         std::vector<std::string>{"{ a = b }", "{ a = \"b; }", "<plist><dict><key>a</key></dict></plist>",
                                  "<plist><string>a</plist>", "{} trailing", "/* open", std::string(200, '(')}) {
        EXPECT_EQ(PropertyList::parse(bad), std::nullopt) << bad;
    }
}

}  // namespace
