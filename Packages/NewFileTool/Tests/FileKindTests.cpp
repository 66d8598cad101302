/*
 * Tests the file-kind catalogue: its order, groups and lookups, and which kinds are offered given
 * what a FakeAppLookup reports as installed or able to edit. Tests how the template language
 * follows the user's language list and the C locale, which bundled, fixed or generated data each
 * kind's template yields, and the menu titles. Tests that depend on language set the list through
 * ScopedLanguage, which resets it to empty afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "FakeAppLookup.h"
#include "NewFileTool/Core/BlankImage.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Testing/FileKinds.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {

// Kind ids in order, so whole lists compare with one EXPECT_EQ.
std::vector<std::string> ids(const std::vector<FileKind>& kinds) {
    std::vector<std::string> out;
    for (const auto& k : kinds) out.push_back(k.id);
    return out;
}

TEST(FileKind, CatalogueHasFifteenKindsInMenuOrderWithTheirGroups) {
    const auto& all = FileKind::all();
    EXPECT_EQ(ids(all), (std::vector<std::string>{"docx", "xlsx", "pptx", "pages", "numbers", "key", "odt", "ods", "odp", "txt",
                                                  "md", "png", "jpg", "psd", "svg"}));
    std::vector<int> groups;
    for (const auto& k : all) {
        groups.push_back(k.group);
        // Every kind's identifier doubles as its file extension.
        EXPECT_EQ(k.id, k.fileExtension);
    }
    // Groups ascend without gaps: three kinds each in groups 0 to 2, two text kinds in 3, four
    // image kinds in 4.
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 4}));
    EXPECT_EQ(kindWithID("docx").baseName, "New Word document");
    EXPECT_EQ(kindWithID("jpg").baseName, "New image");
    EXPECT_EQ(kindWithID("svg").displayName, "SVG drawing");
    // kindWithID hands back a reference into the catalogue itself, not a copy.
    EXPECT_EQ(&kindWithID("psd"), &all[13]);
}

TEST(FileKind, WithFindsExactIdentifiersOnly) {
    // jpeg is no alias of jpg, matching is case-sensitive, and an empty id finds nothing.
    EXPECT_FALSE(FileKind::with("jpeg"));
    ASSERT_TRUE(FileKind::with("jpg"));
    EXPECT_EQ(FileKind::with("jpg")->displayName, "JPEG image");
    EXPECT_FALSE(FileKind::with("DOCX"));
    EXPECT_FALSE(FileKind::with(""));
}

// Equality ignores every field but id, so a changed display name and group still compare equal.
TEST(FileKind, KindsAreEqualByIdentifierAlone) {
    FileKind changed = kindWithID("docx");
    changed.displayName = "Something else";
    changed.group = 7;
    EXPECT_EQ(changed, kindWithID("docx"));
    EXPECT_NE(kindWithID("docx"), kindWithID("xlsx"));
}

struct AvailabilityCase {
    const char* name;
    std::set<std::string> installed;
    std::map<std::string, std::vector<std::string>> editors;
    std::vector<std::string> expected;
};

class FileKindAvailability : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(FileKindAvailability, OffersTheKindsSomethingCanEdit) {
    FakeAppLookup lookup;
    lookup.installed = GetParam().installed;
    lookup.editorsByType = GetParam().editors;
    // available keeps catalogue order and only drops kinds.
    EXPECT_EQ(ids(FileKind::available(lookup)), GetParam().expected);
}

// Offered with no application or editor at all: the text and image kinds except psd.
const std::vector<std::string> alwaysOffered{"txt", "md", "png", "jpg", "svg"};

// A kind's second application identifier is enough to offer it, as with pages. odt appears only
// when an editor other than the two listed in odtOnlyFromAppleAndMicrosoft can open its type. psd
// stays hidden with only the editor in psdOnlyFromApple, yet appears with the one in
// psdFromMicrosoftCounts.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileKindAvailability,
    ::testing::Values(
        AvailabilityCase{"nothing", {}, {}, alwaysOffered},
        AvailabilityCase{"secondPagesIdentifier", {"com.apple.iWork.Pages"}, {}, {"pages", "txt", "md", "png", "jpg", "svg"}},
        AvailabilityCase{"officeAndKeynote",
                         {"com.microsoft.Word", "com.microsoft.Powerpoint", "com.apple.Keynote"},
                         {},
                         {"docx", "pptx", "key", "txt", "md", "png", "jpg", "svg"}},
        AvailabilityCase{"odtOnlyFromAppleAndMicrosoft",
                         {},
                         {{"org.oasis-open.opendocument.text", {"com.apple.TextEdit", "com.microsoft.Word"}}},
                         alwaysOffered},
        AvailabilityCase{"odtWithAnotherEditor",
                         {},
                         {{"org.oasis-open.opendocument.text",
                           {"com.apple.TextEdit", "com.microsoft.Word", "org.libreoffice.LibreOffice.writer"}}},
                         {"odt", "txt", "md", "png", "jpg", "svg"}},
        AvailabilityCase{"psdOnlyFromApple", {}, {{"com.adobe.photoshop-image", {"com.apple.Preview"}}}, alwaysOffered},
        AvailabilityCase{"psdFromMicrosoftCounts",
                         {},
                         {{"com.adobe.photoshop-image", {"com.microsoft.Paint"}}},
                         {"txt", "md", "png", "jpg", "psd", "svg"}},
        AvailabilityCase{"allSpreadsheetsAndPresentations",
                         {"com.microsoft.Excel", "com.apple.Numbers"},
                         {{"org.oasis-open.opendocument.spreadsheet", {"org.gnumeric.gnumeric"}},
                          {"org.oasis-open.opendocument.presentation", {"org.libreoffice.LibreOffice.impress"}}},
                         {"xlsx", "numbers", "ods", "odp", "txt", "md", "png", "jpg", "svg"}}),
    caseName);

// With the first identifier for pages installed, its second is never queried, while the numbers
// identifiers are still checked, so the stop applies per kind.
TEST(FileKind, AvailabilityStopsAtTheFirstInstalledApplication) {
    FakeAppLookup lookup;
    lookup.installed = {"com.apple.Pages"};
    FileKind::available(lookup);
    const auto& asked = lookup.asked;
    EXPECT_NE(std::find(asked.begin(), asked.end(), "installed com.apple.Pages"), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "installed com.apple.iWork.Pages"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "installed com.apple.iWork.Numbers"), asked.end());
}

// Sets the user's language list for one test, as the desktop session does.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& list) { Localization::setLanguage(list); }
    // Resets to the empty list, which resolves to en, so later tests start from the default.
    ~ScopedLanguage() { Localization::setLanguage(""); }
};

struct LanguageCase {
    const char* languages;
    const char* expected;
};

class TemplateLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(TemplateLanguage, IsTheBestMatchAmongEnglishDutchAndFrench) {
    ScopedLanguage language(GetParam().languages);
    EXPECT_EQ(FileKind::templateLanguage(), GetParam().expected);
}

// Traces: region and encoding are stripped, so "fr_BE.UTF-8" gives fr. The first supported entry
// in a colon list wins, so "de:fr" gives fr and "en_GB:nl" gives en. An empty or unsupported list
// falls back to en.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateLanguage,
                         ::testing::Values(LanguageCase{"", "en"}, LanguageCase{"nl", "nl"}, LanguageCase{"fr_BE.UTF-8", "fr"},
                                           LanguageCase{"de", "en"}, LanguageCase{"de:fr", "fr"},
                                           LanguageCase{"en_GB:nl", "en"}));

// gettext ignores LANGUAGE under the plain C locale: the template follows the
// texts, so an English file name never holds a French sheet.
TEST(FileKind, TheTemplateLanguageFollowsTheTextsUnderTheCLocale) {
    ScopedLanguage language("fr");
    // Copied into a string because the text setlocale returns may be overwritten by the next call.
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    // fr must hold first, so the later en result comes from the C locale alone.
    ASSERT_EQ(FileKind::templateLanguage(), "fr");
    std::setlocale(LC_MESSAGES, "C");
    EXPECT_EQ(NewFileMenu::title(), "New file");
    EXPECT_EQ(FileKind::templateLanguage(), "en");
    // Restoring the saved locale brings fr back and leaves no change for later tests.
    std::setlocale(LC_MESSAGES, before.c_str());
    EXPECT_EQ(FileKind::templateLanguage(), "fr");
}

// Reads a bundled template; a failed read yields "?", which no template equals.
std::string bundled(const std::string& name) {
    return FileSystem::readFile(Bundle::module("NewFileTool").resource("Template/" + name), 1 << 20).value_or("?");
}

TEST(FileKindTemplate, PerLanguageKindsReadTheirLanguageFormAndOthersTheirSingleFile) {
    {
        ScopedLanguage language("nl");
        // Spreadsheets read a per-language form, while documents and presentations use one file
        // for every language.
        EXPECT_EQ(kindWithID("xlsx").templateData(nullptr).value(), bundled("xlsx-nl.xlsx"));
        EXPECT_EQ(kindWithID("ods").templateData(nullptr).value(), bundled("ods-nl.ods"));
        EXPECT_EQ(kindWithID("docx").templateData(nullptr).value(), bundled("docx.docx"));
        EXPECT_EQ(kindWithID("odp").templateData(nullptr).value(), bundled("odp.odp"));
    }
    {
        ScopedLanguage language("de");
        // de has no form of its own, so the en form is read.
        EXPECT_EQ(kindWithID("xlsx").templateData(nullptr).value(), bundled("xlsx-en.xlsx"));
    }
    ScopedLanguage language("fr");
    EXPECT_EQ(kindWithID("ods").templateData(nullptr).value(), bundled("ods-fr.ods"));
    // The forms differ, so the fr match above cannot pass by reading the en file.
    EXPECT_NE(bundled("ods-fr.ods"), bundled("ods-en.ods"));
    EXPECT_EQ(kindWithID("pptx").templateData(nullptr).value(), bundled("pptx.pptx"));
    EXPECT_EQ(kindWithID("odt").templateData(nullptr).value(), bundled("odt.odt"));
}

TEST(FileKindTemplate, FixedAndGeneratedContentAndMissingTemplates) {
    // Text kinds start empty, and svg and psd come from BlankImage. png fails with couldNotWrite
    // when no encoder is given.
    EXPECT_EQ(kindWithID("txt").templateData(nullptr).value(), "");
    EXPECT_EQ(kindWithID("md").templateData(nullptr).value(), "");
    EXPECT_EQ(kindWithID("svg").templateData(nullptr).value(), BlankImage::svg());
    EXPECT_EQ(kindWithID("psd").templateData(nullptr).value(), BlankImage::psd());
    // The iWork formats cannot be written here: their templates are absent.
    for (const FileKind* kind : {&kindWithID("pages"), &kindWithID("numbers"), &kindWithID("key")}) {
        auto data = kind->templateData(nullptr);
        ASSERT_FALSE(data) << kind->id;
        EXPECT_EQ(data.error(), NewFileError::couldNotWrite);
    }
    auto png = kindWithID("png").templateData(nullptr);
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), NewFileError::couldNotWrite);
}

TEST(FileKindTemplate, ImageKindsAskTheEncoderForTheirTypeAndQuality) {
    // Records each encode call and returns fixed bytes, so only the requested type and properties
    // matter.
    struct Encoder final : ImageEncoder {
        mutable std::vector<std::pair<std::string, Properties>> calls;
        std::optional<std::string> encode(const Bitmap&, const std::string& type, const Properties& p) const override {
            calls.emplace_back(type, p);
            return std::string("img");
        }
    };
    Encoder encoder;
    EXPECT_EQ(kindWithID("png").templateData(&encoder).value(), "img");
    EXPECT_EQ(kindWithID("jpg").templateData(&encoder).value(), "img");
    ASSERT_EQ(encoder.calls.size(), 2u);
    EXPECT_EQ(encoder.calls[0].first, ImageEncoder::png);
    EXPECT_TRUE(encoder.calls[0].second.empty());
    EXPECT_EQ(encoder.calls[1].first, ImageEncoder::jpeg);
    // png is requested with no properties, jpeg with lossy quality 0.9.
    EXPECT_EQ(encoder.calls[1].second, (ImageEncoder::Properties{{ImageEncoder::lossyCompressionQuality, 0.9}}));
}

TEST(NewFileMenu, TitlesFollowTheCurrentLanguage) {
    // With the language list empty the titles are English; under nl they switch to Dutch.
    EXPECT_EQ(NewFileMenu::title(), "New file");
    EXPECT_EQ(NewFileMenu::pasteMerging(), "Paste and merge");
    ScopedLanguage language("nl");
    EXPECT_EQ(NewFileMenu::paste(), "Hier plakken");
    EXPECT_EQ(NewFileMenu::openTerminal(), "Openen in Terminal");
}

}  // namespace
