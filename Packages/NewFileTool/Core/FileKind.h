#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"
#include "NewFileTool/Core/NewFileError.h"
#include "PellomarCore/Core/ImageEncoder.h"

// One type of file the New file tool can create: its identifier (also the
// file-name extension, and what travels in a Finder request), its localized
// menu and file names, its menu group, when it is offered, and where a new
// file's bytes come from. Two kinds are equal when their identifiers are.
struct FileKind {
    // When a kind is offered.
    struct Availability {
        enum class Case { app, editor, always };
        Case kind = Case::always;
        // app: offered when one of these applications is installed.
        std::vector<std::string> bundleIdentifiers;
        // editor: offered when an application that opens this type has an
        // identifier beginning with none of "com.apple." and these prefixes.
        std::string typeIdentifier;
        std::vector<std::string> excludingPrefixes;

        static Availability app(std::vector<std::string> bundleIdentifiers);
        static Availability editor(std::string typeIdentifier, std::vector<std::string> excludingPrefixes = {});
        static Availability always();
    };

    // Where a new file's bytes come from.
    struct Template {
        enum class Case { data, bundled, generated };
        using Producer = std::function<NewFileResult<std::string>(const ImageEncoder* encoder)>;
        Case kind = Case::data;
        // data: the fixed content.
        std::string data;
        // bundled: "Template/<resourceName>[-<language>].<fileExtension>" in the
        // module's resource bundle.
        std::string resourceName;
        bool perLanguage = false;
        // generated: builds the bytes on demand; callable from any thread.
        Producer producer;

        static Template fixed(std::string data);
        static Template bundled(std::string resourceName, bool perLanguage);
        static Template generated(Producer producer);
    };

    std::string id;
    std::string fileExtension;
    std::string displayName;
    std::string baseName;
    int group = 0;
    Availability availability;
    Template fileTemplate;

    bool operator==(const FileKind& other) const { return id == other.id; }

    // The bytes of a new file of this kind; images are encoded with `encoder`.
    // A bundled template that is missing or unreadable and a failing generator
    // (an image kind without an encoder among them) give couldNotWrite.
    NewFileResult<std::string> templateData(const ImageEncoder* encoder) const;

    // The fifteen kinds in menu order, built once on first use (their names in
    // the language the process had then). Safe to read from any thread.
    static const std::vector<FileKind>& all();
    // The kinds of all() whose availability holds, in catalogue order.
    static std::vector<FileKind> available(const AppLookup& lookup);
    // The kind whose id is exactly `id` (case-sensitive).
    static std::optional<FileKind> with(const std::string& id);
    // "en", "nl" or "fr": the user's best match among the bundle's languages.
    static std::string templateLanguage();
};

// The localized titles of the file manager's context-menu entries, looked up
// anew at every access.
namespace NewFileMenu {
std::string title();
std::string cut();
std::string paste();
std::string pasteMerging();
std::string copyPath();
std::string openTerminal();
}  // namespace NewFileMenu
