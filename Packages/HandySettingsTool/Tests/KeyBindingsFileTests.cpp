/*
 * Tests KeyBindingsFile, which adds a fixed set of key bindings to a key-bindings dictionary file
 * and takes them off again, and PropertyList, the reader and XML writer it uses. Each KeyBindings
 * test gets its own temporary folder. turnOn backs up a file the user already had, writes the list
 * of keys it adds before writing the bindings, and adds only keys the file lacks. turnOff removes
 * only listed keys that still hold the tool's value, and deletes the file only if the tool made
 * it. Helpers read files byte for byte, write them with their parent folders, and read a file as a
 * dictionary.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "HandySettingsTool/Core/KeyBindingsFile.h"
#include "HandySettingsTool/Core/PropertyList.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
// Raw byte strings for two key codes, compared byte for byte with the keys the files hold.
const std::string home = "\xEF\x9C\xA9";
const std::string end = "\xEF\x9C\xAB";

std::string slurp(const fs::path& p) {
    // Binary mode reads the file's bytes with no newline translation.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& text) {
    // Creates any missing parent folders first, then replaces whatever was at the path.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

DefaultsValue::Dictionary dictionaryOf(const fs::path& p) {
    const auto v = PropertyList::parse(slurp(p));
    // Anything that does not parse, or is not a dictionary, reads as an empty dictionary.
    return v && v->asDictionary() ? *v->asDictionary() : DefaultsValue::Dictionary{};
}

struct KeyBindings : ::testing::Test {
    TempDir dir;
    // The path is inside a fresh temporary folder, so nothing exists there when a test starts.
    KeyBindingsFile file{dir / "Library/KeyBindings/DefaultKeyBinding.dict"};
};

TEST_F(KeyBindings, NoFileTurnOnCreatesItAndTurnOffDeletesIt) {
    EXPECT_FALSE(file.isOn());
    EXPECT_EQ(file.turnOn(), std::nullopt);
    EXPECT_TRUE(file.isOn());
    // Eight bindings: two keys, each bare and with the `^`, `$` and `^$` prefixes.
    EXPECT_EQ(dictionaryOf(file.url()).size(), 8u);
    // No backup is made because there was no user file to keep.
    EXPECT_FALSE(fs::exists(file.backupPath()));
    const auto added = PropertyList::parse(slurp(file.addedListPath()));
    ASSERT_TRUE(added);
    // Sorted by code point, as UTF-8 byte order gives it.
    EXPECT_EQ(added->asTextList(),
              (std::vector<std::string>{"$" + home, "$" + end, "^$" + home, "^$" + end, "^" + home, "^" + end, home, end}));
    EXPECT_EQ(file.turnOff(), std::nullopt);
    // The tool created the file, so turnOff deletes it along with the list.
    EXPECT_FALSE(fs::exists(file.url()));
    EXPECT_FALSE(fs::exists(file.addedListPath()));
}

TEST_F(KeyBindings, UserFileIsBackedUpOnceAndItsOwnBindingsStay) {
    const std::string original =
        "/* my keys */\n{\n  \"~\\177\" = \"deleteWordBackward:\";\n  \"\\UF729\" = \"moveToBeginningOfParagraph:\";\n"
        "  \"^w\" = { \"a\" = (\"x\", \"y\"); };\n}\n";
    put(file.url(), original);
    EXPECT_EQ(file.turnOn(), std::nullopt);
    // The backup holds the user's bytes exactly, comment included.
    EXPECT_EQ(slurp(file.backupPath()), original);
    // isOn is false because the user already bound `home`, and turnOn keeps the user's action for
    // that key.
    EXPECT_FALSE(file.isOn());  // Home keeps the user's action
    auto dict = dictionaryOf(file.url());
    EXPECT_EQ(dict.at(home), DefaultsValue("moveToBeginningOfParagraph:"));
    EXPECT_EQ(dict.at("~\x7f"), DefaultsValue("deleteWordBackward:"));
    // Ten entries: the user's three plus seven added. The eighth key is `home`, which the user
    // already had.
    EXPECT_EQ(dict.size(), 10u);
    // A second turnOn finds nothing to add and writes nothing.
    struct stat before {};
    ::stat(file.url().c_str(), &before);
    EXPECT_EQ(file.turnOn(), std::nullopt);
    struct stat after {};
    ::stat(file.url().c_str(), &after);
    // An unchanged inode shows the file was not replaced by the second turnOn.
    EXPECT_EQ(before.st_ino, after.st_ino);

    // The user changes an added key; turnOff leaves it and the user's entries.
    dict.insert_or_assign("^" + end, DefaultsValue("mine:"));
    put(file.url(), *PropertyList::toXML(DefaultsValue(dict)));
    EXPECT_EQ(file.turnOff(), std::nullopt);
    dict = dictionaryOf(file.url());
    // Four left: the user's three plus the changed `^end`. The other six added keys are removed.
    EXPECT_EQ(dict.size(), 4u);
    EXPECT_EQ(dict.at("^" + end), DefaultsValue("mine:"));
    EXPECT_FALSE(fs::exists(file.addedListPath()));
    EXPECT_EQ(slurp(file.backupPath()), original);
}

TEST_F(KeyBindings, AFileThatExistedStaysEvenWhenEmpty) {
    // An empty but existing file counts as the user's.
    put(file.url(), "{}");
    ASSERT_EQ(file.turnOn(), std::nullopt);
    ASSERT_EQ(file.turnOff(), std::nullopt);
    ASSERT_TRUE(fs::exists(file.url()));
    // A file that existed before turnOn is kept even when turnOff empties it.
    EXPECT_TRUE(dictionaryOf(file.url()).empty());
}

TEST_F(KeyBindings, HandEnteredBindingsAndALostListAreNeverRemoved) {
    ASSERT_EQ(file.turnOn(), std::nullopt);
    // Without the list, turnOff cannot tell its bindings from hand-entered ones, so it removes
    // none. A list that does not parse is treated the same way.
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
    // The backup is taken before turnOff writes: eight added bindings plus the user's `^a`,
    // leaving only `^a` in the file.
    EXPECT_EQ(dictionaryOf(file.backupPath()).size(), 9u);
}

TEST_F(KeyBindings, UnreadableFilesAreNeverWrittenOver) {
    for (const std::string& bad :
         std::vector<std::string>{"not a plist {", "(\"a\", \"b\")", "bplist00garbage", "<plist><array/></plist>"}) {
        put(file.url(), bad);
        EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::unreadable) << bad;
        EXPECT_EQ(file.turnOff(), KeyBindingsFile::Failure::unreadable) << bad;
        EXPECT_FALSE(file.isOn());
        // Both calls fail as unreadable, and the file's bytes stay as they were.
        EXPECT_EQ(slurp(file.url()), bad);
    }
}

TEST_F(KeyBindings, AFolderThatCannotBeWrittenFailsWithoutChanges) {
    // Root can write into read-only folders, so the failure cannot be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    put(file.url(), "{ a = b; }");
    // With read and execute only, no file can be created in the folder. Full permissions are put
    // back afterwards so the temporary folder can be removed.
    fs::permissions(file.url().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    fs::permissions(file.url().parent_path(), fs::perms::owner_all);
    EXPECT_EQ(slurp(file.url()), "{ a = b; }");
}

// XML has no form for control characters other than tab and line feed, so a
// file that binds one (old-style text allows it) is left as it is.
TEST_F(KeyBindings, BindingsXmlCannotHoldLeaveTheFileAlone) {
    const std::string original = "{ \"~\\010\" = \"deleteWordBackward:\"; \"\\033\" = \"cancel:\"; }";
    put(file.url(), original);
    // The file reads, but it cannot be written as XML, so this fails as a file-system error and
    // leaves no backup or list behind.
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    EXPECT_EQ(slurp(file.url()), original);
    EXPECT_FALSE(fs::exists(file.backupPath()));
    EXPECT_FALSE(fs::exists(file.addedListPath()));
}

// The list of added keys is written before the bindings: when the list cannot
// be written, no binding is added that turnOff would not know as ours.
TEST_F(KeyBindings, NoBindingIsAddedWithoutItsKeyOnTheList) {
    put(file.url(), "{ a = b; }");
    // A folder where the list should go makes writing the list fail before any binding is written.
    fs::create_directories(file.addedListPath());  // a name the list cannot take
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    EXPECT_EQ(slurp(file.url()), "{ a = b; }");
    fs::remove(file.addedListPath());

    // When the bindings then cannot be written (here: the link's target has a
    // name too long for a temporary sibling), the list is put back as it was.
    const fs::path target = dir / "dotfiles" / (std::string(240, 'k') + ".dict");
    put(target, "{ a = b; }");
    fs::remove(file.url());
    fs::create_symlink(target, file.url());
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    // The list did not exist before, so it is removed again.
    EXPECT_FALSE(fs::exists(file.addedListPath()));
    put(file.addedListPath(), "( \"^x\" )");
    EXPECT_EQ(file.turnOn(), KeyBindingsFile::Failure::fileSystem);
    // An existing list is put back byte for byte.
    EXPECT_EQ(slurp(file.addedListPath()), "( \"^x\" )");
    EXPECT_EQ(slurp(target), "{ a = b; }");
}

// A writer killed between writing and renaming leaves its temporary file; the
// next change removes ours once they are old, and nothing else.
TEST_F(KeyBindings, StaleTemporaryFilesOfKilledWritersAreSwept) {
    const fs::path folder = file.url().parent_path();
    const std::vector<std::string> stale = {".DefaultKeyBinding.dict.tmp-0a1b", ".DefaultKeyBinding.dict.pellomar-added.tmp-2c3d",
                                            ".DefaultKeyBinding.dict.pellomar-backup.tmp-4e5f"};
    const std::vector<std::string> kept = {".DefaultKeyBinding.dict.tmp-fresh", ".other.dict.tmp-0a1b", "notes.txt"};
    // Ten minutes old counts as stale; a file made just now does not.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    for (const auto& name : stale) {
        put(folder / name, "<?xml");
        fs::last_write_time(folder / name, old);
    }
    for (const auto& name : kept) put(folder / name, "x");
    // Old files that do not match this file's temporary names are left, however old they are.
    fs::last_write_time(folder / "notes.txt", old);
    fs::last_write_time(folder / ".other.dict.tmp-0a1b", old);
    ASSERT_EQ(file.turnOn(), std::nullopt);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

TEST_F(KeyBindings, ALinkStaysALink) {
    put(dir / "dotfiles/keys.dict", "{ a = b; }");
    fs::create_directories(file.url().parent_path());
    fs::create_symlink(dir / "dotfiles/keys.dict", file.url());
    ASSERT_EQ(file.turnOn(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file.url()));
    // The write goes through the link to its target, which now has the user's entry plus the eight
    // added bindings.
    EXPECT_EQ(dictionaryOf(dir / "dotfiles/keys.dict").size(), 9u);
    // The backup copies the target's contents, not the link.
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
    // Hex digits pair into bytes regardless of case: `0a` becomes 0x0a and `FF` becomes 0xff.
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
    // A date one minute past the reference instant reads as 60, so dates count seconds from that
    // instant.
    EXPECT_EQ(d.at("l").asList()->at(2), DefaultsValue(DefaultsDate{60}));
    EXPECT_EQ(PropertyList::parse(*PropertyList::toXML(*all)), all);
    // Malformed and too deep.
    for (const std::string& bad :
         std::vector<std::string>{"{ a = b }", "{ a = \"b; }", "<plist><dict><key>a</key></dict></plist>",
                                  "<plist><string>a</plist>", "{} trailing", "/* open", std::string(200, '(')}) {
        EXPECT_EQ(PropertyList::parse(bad), std::nullopt) << bad;
    }
}

// What reads is what a write gives back; what could not be kept exactly (or
// would end the reader) reads as nothing.
TEST(PropertyList, ReadsOnlyWhatItCanKeepExactly) {
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
    struct Case {
        std::string input;
        std::optional<DefaultsValue> value;  // none: unreadable
    };
    auto plist = [](const std::string& inner) { return "<plist>" + inner + "</plist>"; };
    // Each input either reads as the given value or reads as nothing. What reads must also write
    // to XML and read back equal.
    const std::vector<Case> cases = {
        // Comments that never end, inside and after the document.
        {"<plist><array><!--", std::nullopt},
        {"<plist><dict><!--", std::nullopt},
        {"<plist><dict><key>a</key><!--", std::nullopt},
        {"<plist><array/></plist><!--", std::nullopt},
        {"<!--", std::nullopt},
        {plist("<array><!-- a --></array>"), DefaultsValue(DefaultsValue::List{})},
        // Characters XML cannot hold, raw or as references; lone surrogates.
        {plist("<string>&#8;</string>"), std::nullopt},
        {plist("<string>&#0;</string>"), std::nullopt},
        {plist("<string>&#xD800;</string>"), std::nullopt},
        {plist("<string>&#xFFFE;</string>"), std::nullopt},
        {plist("<string>&#x110000;</string>"), std::nullopt},
        {plist("<string>&# 65;</string>"), std::nullopt},
        {plist("<string>a\bb</string>"), std::nullopt},
        {plist("<string>\xC3</string>"), std::nullopt},
        {plist("<string>\xEF\xBF\xBF</string>"), std::nullopt},
        {plist("<string>&#x1F600;&#65;</string>"), DefaultsValue(grin + "A")},
        {plist("<string>a&#13;b\r\nc\rd</string>"), DefaultsValue("a\rb\nc\nd")},
        {"{ a = \"\\UD83D\"; }", std::nullopt},
        {"{ a = \"\\UDE00\\UD83D\"; }", std::nullopt},
        {"{ a = \"\\UD83D\\U0041\"; }", std::nullopt},
        {"{ a = \"\\UD83D\\UDE00\"; }", DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue(grin)}})},
        {"{ a = \"\\351\"; }", std::nullopt},
        {"{ a = \"\xFF\"; }", std::nullopt},
        // Integers beyond 64 bits, reals that are not finite.
        {plist("<integer>9223372036854775807</integer>"), DefaultsValue(std::int64_t{9223372036854775807})},
        {plist("<integer>-9223372036854775808</integer>"), DefaultsValue(std::numeric_limits<std::int64_t>::min())},
        {plist("<integer>9223372036854775808</integer>"), std::nullopt},
        {plist("<integer>-9223372036854775809</integer>"), std::nullopt},
        {plist("<integer>18446744073709551616</integer>"), std::nullopt},
        {plist("<integer> 5</integer>"), std::nullopt},
        {plist("<real>1e999</real>"), std::nullopt},
        {plist("<real>1e-999</real>"), std::nullopt},
        {plist("<real>nan</real>"), std::nullopt},
        {plist("<real>-2.5e3</real>"), DefaultsValue(-2500.0)},
        // Dates that do not exist.
        {plist("<date>2023-02-29T00:00:00Z</date>"), std::nullopt},
        {plist("<date>2024-04-31T00:00:00Z</date>"), std::nullopt},
        {plist("<date>2024-13-01T00:00:00Z</date>"), std::nullopt},
        {plist("<date>2024-01-01T24:00:00Z</date>"), std::nullopt},
        {plist("<date>2024-01-01T00:60:00Z</date>"), std::nullopt},
        {plist("<date>2024-01-01T00:00:00Zjunk</date>"), std::nullopt},
        {plist("<date>+024-01-01T00:00:00Z</date>"), std::nullopt},
        {plist("<date>2024-02-29T23:59:59Z</date>"), DefaultsValue(DefaultsDate{730943999})},
        {plist("<date>0999-01-01T00:00:00Z</date>"), DefaultsValue(DefaultsDate{-31620067200.0})},
    };
    for (const auto& c : cases) {
        const auto read = PropertyList::parse(c.input);
        EXPECT_EQ(read, c.value) << c.input;
        // Unreadable inputs have nothing to write back.
        if (!read) continue;
        const auto xml = PropertyList::toXML(*read);
        ASSERT_TRUE(xml) << c.input;
        EXPECT_EQ(PropertyList::parse(*xml), read) << *xml;
    }
}

TEST(PropertyList, WritesNothingXmlCannotHold) {
    // Control characters in a value or a key, NUL, a cut-off UTF-8 sequence, NaN, a
    // fractional-second date and two dates far from the reference instant are all refused by the
    // writer.
    for (const DefaultsValue& value : std::vector<DefaultsValue>{
             DefaultsValue("~\b"), DefaultsValue(std::string("a\0b", 3)), DefaultsValue("\xC3"),
             DefaultsValue(DefaultsValue::Dictionary{{"\x1b", DefaultsValue("cancel:")}}), DefaultsValue(std::nan("")),
             DefaultsValue(DefaultsDate{0.5}), DefaultsValue(DefaultsDate{4e11}), DefaultsValue(DefaultsDate{-1e11})}) {
        EXPECT_EQ(PropertyList::toXML(value), std::nullopt);
    }
}

}  // namespace
