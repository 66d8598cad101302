/*
 * Checks how new-file error kinds map to user-facing titles and sentences under several languages.
 * The parameterized suite sets a language before each case and clears it afterwards, then compares
 * texts between error kinds rather than against fixed strings. A separate test pins exact English
 * texts and two translations, switching the language between assertions.
 */
#include <gtest/gtest.h>

#include "NewFileTool/Core/NewFileError.h"
#include "PellomarCore/Core/Bundle.h"

namespace {

class NewFileErrorTexts : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { Localization::setLanguage(GetParam()); }
    // Clearing the language here keeps one case's language from leaking into later tests.
    void TearDown() override { Localization::setLanguage(""); }
};

TEST_P(NewFileErrorTexts, UnknownKindReadsAsCouldNotWriteAndOnlyNoAccessHasItsOwnTitle) {
    using NewFileErrorText::sentence;
    using NewFileErrorText::title;
    // An unknown kind must produce exactly the couldNotWrite texts.
    EXPECT_EQ(title(NewFileError::unknownKind), title(NewFileError::couldNotWrite));
    EXPECT_EQ(sentence(NewFileError::unknownKind), sentence(NewFileError::couldNotWrite));
    // notAFolder and noFreeName share the generic title but keep their own sentence.
    EXPECT_EQ(title(NewFileError::notAFolder), title(NewFileError::couldNotWrite));
    EXPECT_NE(sentence(NewFileError::notAFolder), sentence(NewFileError::couldNotWrite));
    EXPECT_NE(title(NewFileError::noAccess), title(NewFileError::couldNotWrite));
    EXPECT_NE(sentence(NewFileError::noAccess), sentence(NewFileError::couldNotWrite));
    EXPECT_EQ(title(NewFileError::noFreeName), title(NewFileError::couldNotWrite));
    EXPECT_NE(sentence(NewFileError::noFreeName), sentence(NewFileError::couldNotWrite));
}

// Each of the three languages reruns the comparisons, so the shared texts must still match in
// every translation.
INSTANTIATE_TEST_SUITE_P(Languages, NewFileErrorTexts, ::testing::Values("en", "nl", "fr"));

TEST(NewFileErrorText, IsTheEnglishKeyOrItsTranslation) {
    Localization::setLanguage("");
    EXPECT_EQ(NewFileErrorText::title(NewFileError::couldNotWrite), "The file could not be created");
    EXPECT_EQ(NewFileErrorText::sentence(NewFileError::notAFolder),
              "The folder could not be found. It may have been moved or removed.");
    Localization::setLanguage("nl");
    EXPECT_EQ(NewFileErrorText::title(NewFileError::noAccess), "Geen toegang tot deze map");
    Localization::setLanguage("fr");
    EXPECT_EQ(NewFileErrorText::title(NewFileError::couldNotWrite), "Le fichier n’a pas pu être créé");
    // Restored at the end so later tests start without the French setting.
    Localization::setLanguage("");
}

}  // namespace
