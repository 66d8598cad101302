/*
 * Checks the desktop-entry key-file reader, string unescaping, localized-key lookup and file
 * loading, then the XDG search-path and preferred-language readers. The Xdg functions take an
 * Environment callable instead of reading the process environment, so environment() builds one
 * from a map and every case runs without touching real variables. Table-driven cases use
 * value-parameterized suites, and a failing case streams its description or input so the report
 * names it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/Xdg.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using DesktopEntry::KeyFile;

// --- the key-file reader ------------------------------------------------------

struct KeyFileCase {
    // Streamed after a failed comparison so the report says which case broke.
    const char* what;
    const char* text;
    // Compared by equality against the whole parsed result, so an extra group or key fails the
    // case as surely as a missing one.
    KeyFile expected;
};

// Each KeyFileCase in the suite below runs once through this test.
class KeyFileReading : public ::testing::TestWithParam<KeyFileCase> {};

TEST_P(KeyFileReading, ReadsGroupsAndKeysAsWritten) {
    // parseKeyFile works on text alone and keeps values raw; unescaping is left to stringValue.
    EXPECT_EQ(DesktopEntry::parseKeyFile(GetParam().text), GetParam().expected) << GetParam().what;
}

// For the repeated-key case, "[A]\nk=1\nk=2\n[B]\nx=y\n[A]\nk=3\nm=4\n" gives A with k=1 and m=4:
// the first k wins even across the second [A] header, whose new key m still merges in. The naming
// lambda yields case0, case1 and so on, because the descriptions hold spaces and punctuation that
// test names can't.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileReading,
    ::testing::Values(KeyFileCase{"groups keep their own keys",
                                  "[Desktop Entry]\nName=Editor\n[Desktop Action new]\nName=New window\n",
                                  {{"Desktop Entry", {{"Name", "Editor"}}}, {"Desktop Action new", {{"Name", "New window"}}}}},
                      KeyFileCase{
                          "localized keys are keys of their own",
                          "[Desktop Entry]\nName=Editor\nName[nl]=Bewerker\nName[fr_BE]=Éditeur\n",
                          {{"Desktop Entry", {{"Name", "Editor"}, {"Name[nl]", "Bewerker"}, {"Name[fr_BE]", "Éditeur"}}}}},
                      KeyFileCase{"spaces around keys, values and headers go; CRLF lines read",
                                  "  [Desktop Entry]  \r\n  Exec =  a b  \r\n\tType\t=Application\r\n",
                                  {{"Desktop Entry", {{"Exec", "a b"}, {"Type", "Application"}}}}},
                      KeyFileCase{"escapes are kept as written",
                                  "[Desktop Entry]\nName=A\\sB\\\\C\nExec=\"a\\\\\\\\b\"\n",
                                  {{"Desktop Entry", {{"Name", "A\\sB\\\\C"}, {"Exec", "\"a\\\\\\\\b\""}}}}},
                      KeyFileCase{"comments and blank lines are skipped; '#' later in a line is value",
                                  "# top\n\n[Desktop Entry]\n  # indented\nName=C#\n",
                                  {{"Desktop Entry", {{"Name", "C#"}}}}},
                      KeyFileCase{"the first of a repeated key counts, groups given twice merge",
                                  "[A]\nk=1\nk=2\n[B]\nx=y\n[A]\nk=3\nm=4\n",
                                  {{"A", {{"k", "1"}, {"m", "4"}}}, {"B", {{"x", "y"}}}}},
                      KeyFileCase{"bad lines: no '=', empty key, keys before any group",
                                  "orphan=1\n[G]\njust words\n=no key\nk=v=w\n",
                                  {{"G", {{"k", "v=w"}}}}},
                      KeyFileCase{"a header without its bracket ends the group it follows",
                                  "[G]\na=1\n[Broken\nb=2\n[]\nc=3\n[H]\nd=4\n",
                                  {{"G", {{"a", "1"}}}, {"H", {{"d", "4"}}}}},
                      KeyFileCase{"an empty value is a value", "[G]\nk=\n", {{"G", {{"k", ""}}}}},
                      KeyFileCase{"nothing but noise", "\n# c\nx\n", {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DesktopEntry, StringValuesReadTheirEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"A\\sB", "A B"},         {"a\\nb\\tc\\rd", "a\nb\tc\rd"}, {"back\\\\slash", "back\\slash"},
        {"kept \\q", "kept \\q"}, {"trailing \\", "trailing \\"},  {"plain", "plain"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(DesktopEntry::stringValue(raw), expected) << raw;
}

// Lookup goes language with country, then language without it, for each preferred language in
// turn, then the plain key. nl_NL finds no Name[nl_NL] and falls back to Name[nl]; ["fr","nl"]
// skips fr and takes nl. Name[de] is empty, yet "de" gives "Editor", so an empty localized value
// falls through to the plain key.
TEST(DesktopEntry, LocalizedKeysGoFromTheMostSpecificLanguageToThePlainKey) {
    const DesktopEntry::Group group{
        {"Name", "Editor"}, {"Name[nl]", "Bewerker"}, {"Name[nl_BE]", "Tekstbewerker"}, {"Name[de]", ""}};
    struct Case {
        std::vector<std::string> languages;
        const char* expected;
    };
    for (const auto& c : {Case{{"nl_BE"}, "Tekstbewerker"}, Case{{"nl_NL"}, "Bewerker"}, Case{{"fr", "nl"}, "Bewerker"},
                          Case{{"de"}, "Editor"}, Case{{}, "Editor"}}) {
        EXPECT_EQ(DesktopEntry::localized(group, "Name", c.languages), c.expected) << c.expected;
    }
    // A key missing in every form gives nullopt rather than an empty string.
    EXPECT_EQ(DesktopEntry::localized(group, "Comment", {"nl"}), std::nullopt);
}

// readKeyFile follows a symbolic link to its target but gives an empty result for a missing path,
// a folder, and a file too large to read.
TEST(DesktopEntry, ReadsFilesThroughLinksAndRefusesWhatIsNoKeyFile) {
    TempDir dir;
    std::ofstream(dir / "real.desktop") << "[Desktop Entry]\nName=Real\n";
    fs::create_symlink(dir / "real.desktop", dir / "link.desktop");
    const auto linked = DesktopEntry::readKeyFile(dir / "link.desktop");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->at("Desktop Entry").at("Name"), "Real");
    EXPECT_FALSE(DesktopEntry::readKeyFile(dir / "missing.desktop"));
    EXPECT_FALSE(DesktopEntry::readKeyFile(dir.path())) << "a folder";
    // The value alone is 300 * 1024 = 307200 bytes, which the reader refuses.
    std::ofstream(dir / "huge.desktop") << "[Desktop Entry]\nName=" << std::string(300 * 1024, 'x') << "\n";
    EXPECT_FALSE(DesktopEntry::readKeyFile(dir / "huge.desktop"));
}

// --- XDG folders and languages --------------------------------------------------

Xdg::Environment environment(std::map<std::string, std::string> variables) {
    // The lambda owns the moved map, so the c_str pointers it returns stay valid as long as the
    // Environment lives; an unset name gives nullptr.
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    };
}

struct SearchPathCase {
    std::map<std::string, std::string> variables;
    std::vector<fs::path> data;
    std::vector<fs::path> config;
};

class XdgSearchPath : public ::testing::TestWithParam<SearchPathCase> {};

// The cases show that an unset or empty variable gives the defaults, relative entries ("rel",
// "./b") and empty ones between colons are dropped, a trailing slash is kept as written, and if no
// absolute entry is left the defaults come back.
TEST_P(XdgSearchPath, ReadsAbsoluteEntriesWithTheDefaultsForNone) {
    const auto env = environment(GetParam().variables);
    EXPECT_EQ(Xdg::dataDirs(env), GetParam().data);
    EXPECT_EQ(Xdg::configDirs(env), GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgSearchPath,
    ::testing::Values(
        SearchPathCase{{}, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        SearchPathCase{{{"XDG_DATA_DIRS", ""}, {"XDG_CONFIG_DIRS", ""}}, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        SearchPathCase{
            {{"XDG_DATA_DIRS", "/opt/a:/usr/share"}, {"XDG_CONFIG_DIRS", "/opt/xdg"}}, {"/opt/a", "/usr/share"}, {"/opt/xdg"}},
        SearchPathCase{
            {{"XDG_DATA_DIRS", "rel:/opt/a::./b:/opt/c/"}, {"XDG_CONFIG_DIRS", "etc:/x"}}, {"/opt/a", "/opt/c/"}, {"/x"}},
        SearchPathCase{
            {{"XDG_DATA_DIRS", "relative:only"}, {"XDG_CONFIG_DIRS", ":"}}, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}}));

// Entries of LANGUAGE come first in their order, then one locale from LC_ALL, else LC_MESSAGES,
// else LANG. The codeset and the @modifier are cut, so "sr_RS@latin" gives sr_RS. C and POSIX give
// nothing, an empty variable counts as unset, and a repeat is dropped, so "nl::nl" with "nl.UTF-8"
// gives one nl.
TEST(Xdg, PreferredLanguagesFollowLanguageThenTheMessageLocale) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "nl_BE.UTF-8"}}, {"nl_BE"}},
        {{{"LANG", "C.UTF-8"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{{"LANGUAGE", "fr_CA:nl"}, {"LANG", "de_DE.UTF-8"}}, {"fr_CA", "nl", "de_DE"}},
        {{{"LANGUAGE", "C"}, {"LANG", "fr_FR"}}, {"fr_FR"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "sr_RS@latin"}, {"LANG", "nl_NL"}}, {"sr_RS"}},
        {{{"LC_MESSAGES", "fr_BE.UTF-8"}, {"LANG", "nl_NL"}}, {"fr_BE"}},
        {{{"LC_ALL", ""}, {"LANG", "nl_NL"}}, {"nl_NL"}},
        {{{"LANGUAGE", "nl::nl"}, {"LANG", "nl.UTF-8"}}, {"nl"}},
    };
    // Each case gets a fresh Environment built from its own map.
    for (const auto& c : cases) EXPECT_EQ(Xdg::preferredLanguages(environment(c.variables)), c.expected);
}

}  // namespace
