/*
 * Checks how SystemAppLookup finds editors for document types from desktop entries and
 * mimeapps.list files in a temporary XDG tree, and which kinds FileKind::available then offers.
 * Each test builds a Desktop, writes its files, then creates the lookup and compares editor IDs or
 * kind IDs. The cases cover entries that do not count, user files overriding system ones, and the
 * current desktop's list overriding the generic one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FileTree.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Linux/SystemAppLookup.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// A desktop of our own: user and system data folders and configuration.
class Desktop {
public:
    // Each line is "path=contents", with the path relative to the temporary folder, as every test
    // here writes them.
    void write(const std::vector<std::string>& lines) { FileTree::make(dir_.path(), lines); }
    // `extra` lands before MimeType, so a test can add keys such as "Hidden=true\n" or a TryExec
    // to an otherwise runnable application entry.
    static std::string entry(const std::string& mimeTypes, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=App\nExec=app %f\n" + extra + "MimeType=" + mimeTypes + "\n";
    }

private:
    // dir_ is declared before env_ so its paths exist when env_ is built, and env_ is restored
    // before the folder goes away.
    TempDir dir_;
    // "local" precedes "system" in XDG_DATA_DIRS, and the first desktop name, "Test", makes
    // config/test-mimeapps.list the desktop-specific list.
    ScopedEnv env_{{"XDG_DATA_HOME", (dir_ / "user").string()},
                   {"XDG_DATA_DIRS", (dir_ / "local").string() + ":" + (dir_ / "system").string()},
                   {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                   {"XDG_CONFIG_DIRS", (dir_ / "etc").string()},
                   {"XDG_CURRENT_DESKTOP", "Test:GNOME"}};
};

const char* odt = "application/vnd.oasis.opendocument.text";
const char* docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// Keeps only the IDs, in order, so a whole list of kinds compares in one expectation.
std::vector<std::string> ids(const std::vector<FileKind>& kinds) {
    std::vector<std::string> out;
    for (const auto& k : kinds) out.push_back(k.id);
    return out;
}

// A PNG viewer edits none of the document kinds, so only the kinds offered without any editor
// remain.
TEST(SystemAppLookup, WithoutEditorsOnlyTheAlwaysKindsAreOffered) {
    Desktop desktop;
    desktop.write({"user/applications/org.example.Viewer.desktop=" + Desktop::entry("image/png;")});
    EXPECT_EQ(ids(FileKind::available(SystemAppLookup())), (std::vector<std::string>{"txt", "md", "png", "jpg", "svg"}));
}

TEST(SystemAppLookup, DocumentTypesOfInstalledEntriesMakeKindsAvailable) {
    Desktop desktop;
    desktop.write({
        "system/applications/org.example.Writer.desktop=" + Desktop::entry(std::string(odt) + ";" + docx + ";"),
        // An entry in a subfolder has the folder in its ID; an old alias names Photoshop documents.
        "system/applications/kde/org.example.Paint.desktop=" + Desktop::entry("image/x-photoshop;"),
        // Deleted, not runnable, or not an application: none of these counts.
        "system/applications/org.example.Hidden.desktop=" +
            Desktop::entry("application/vnd.oasis.opendocument.spreadsheet;", "Hidden=true\n"),
        "system/applications/org.example.Gone.desktop=" +
            Desktop::entry("application/vnd.oasis.opendocument.spreadsheet;", "TryExec=/nonexistent/bin/gone\n"),
        "system/applications/org.example.Link.desktop=[Desktop Entry]\nType=Link\nURL=x\n"
        "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n",
    });
    // The Writer entry's docx type is enough for Word to count as installed; Excel stays absent
    // because every spreadsheet entry here is hidden, unrunnable or a link.
    SystemAppLookup lookup;
    EXPECT_TRUE(lookup.isInstalled("com.microsoft.Word"));
    EXPECT_FALSE(lookup.isInstalled("com.microsoft.Excel"));
    EXPECT_FALSE(lookup.isInstalled("com.apple.Pages"));
    EXPECT_EQ(lookup.editors("org.oasis-open.opendocument.text"), std::vector<std::string>{"org.example.Writer"});
    // The subfolder "kde" joins the ID with a dash, and the Photoshop alias still maps to its
    // document type.
    EXPECT_EQ(lookup.editors("com.adobe.photoshop-image"), std::vector<std::string>{"kde-org.example.Paint"});
    EXPECT_TRUE(lookup.editors("org.oasis-open.opendocument.spreadsheet").empty());
    EXPECT_TRUE(lookup.editors("com.example.unknown").empty());
    // docx and odt come first and psd sits among the image kinds, so the order is fixed by kind,
    // not by discovery.
    EXPECT_EQ(ids(FileKind::available(lookup)),
              (std::vector<std::string>{"docx", "odt", "txt", "md", "png", "jpg", "psd", "svg"}));
}

TEST(SystemAppLookup, UserEntriesAndAssociationListsOverrideTheSystem) {
    Desktop desktop;
    desktop.write({
        "system/applications/org.example.Writer.desktop=" + Desktop::entry(odt),
        "system/applications/org.example.Calc.desktop=" + Desktop::entry("text/csv;"),
        "system/applications/org.example.Show.desktop=" + Desktop::entry("application/vnd.oasis.opendocument.presentation;"),
        // The user removed the system's Writer entry.
        "user/applications/org.example.Writer.desktop=" + Desktop::entry(odt, "Hidden=true\n"),
        // The user added Calc for spreadsheets, and took Show away from presentations.
        "config/mimeapps.list=[Added Associations]\n"
        "application/vnd.oasis.opendocument.spreadsheet=org.example.Calc.desktop;org.example.Missing.desktop;\n"
        "[Removed Associations]\napplication/vnd.oasis.opendocument.presentation=org.example.Show.desktop;\n",
        // A system list may not bring back what the user removed.
        "etc/mimeapps.list=[Added Associations]\n"
        "application/vnd.oasis.opendocument.presentation=org.example.Show.desktop;\n",
    });
    SystemAppLookup lookup;
    // A hidden user entry with the same ID hides the system's Writer.
    EXPECT_TRUE(lookup.editors("org.oasis-open.opendocument.text").empty());
    // The missing entry in the added association is dropped, leaving Calc alone.
    EXPECT_EQ(lookup.editors("org.oasis-open.opendocument.spreadsheet"), std::vector<std::string>{"org.example.Calc"});
    // The user's removal wins over the system list's addition of Show.
    EXPECT_TRUE(lookup.editors("org.oasis-open.opendocument.presentation").empty());
}

TEST(SystemAppLookup, TheCurrentDesktopsListComesFirst) {
    Desktop desktop;
    desktop.write({
        "system/applications/org.example.Calc.desktop=" + Desktop::entry("text/csv;"),
        "config/test-mimeapps.list=[Removed Associations]\n"
        "application/vnd.oasis.opendocument.spreadsheet=org.example.Calc.desktop;\n",
        "config/mimeapps.list=[Added Associations]\n"
        "application/vnd.oasis.opendocument.spreadsheet=org.example.Calc.desktop;\n"
        "application/vnd.oasis.opendocument.text=org.example.Calc.desktop;\n",
    });
    SystemAppLookup lookup;
    // The desktop-specific list's removal is read before the generic list's addition, so Calc
    // loses spreadsheets.
    EXPECT_TRUE(lookup.editors("org.oasis-open.opendocument.spreadsheet").empty());
    // Only the entry the desktop list removes is affected; Calc still edits text through the
    // generic list.
    EXPECT_EQ(lookup.editors("org.oasis-open.opendocument.text"), std::vector<std::string>{"org.example.Calc"});
}

}  // namespace
