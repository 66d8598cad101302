/*
 * Builds the fixed catalogue of file kinds the tool can create and answers three questions about
 * them: which kinds are offered, given the installed applications and editors; which bytes a new
 * file of a kind starts with; and which language a per-language template should be in. The
 * catalogue is built once by all() and read by available() and with(), which return copies.
 * Bundled templates and the language catalogues are both found through the module's resource
 * bundle. The language choice follows the process's message locale and LANGUAGE the way gettext
 * does, narrowed to the languages the templates exist in.
 */
#include "NewFileTool/Core/FileKind.h"

#include <clocale>
#include <cstdlib>
#include <system_error>

#include "NewFileTool/Core/BlankImage.h"
#include "NewFileTool/Core/NewFileTexts.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileSystem.h"

namespace fs = std::filesystem;

namespace {
const Bundle& bundle() {
    return Bundle::module("NewFileTool");
}

// Templates are small documents; anything bigger is not one of ours.
constexpr std::size_t maxTemplateBytes = 64u << 20;

// The id doubles as the file extension. Display and base names are localized here, once, so they
// stay in the language active when all() first builds the catalogue.
FileKind makeKind(const char* id, const char* displayName, const char* baseName, int group, FileKind::Availability availability,
                  FileKind::Template fileTemplate) {
    FileKind kind;
    kind.id = id;
    kind.fileExtension = id;
    kind.displayName = NewFileTexts::localized(displayName);
    kind.baseName = NewFileTexts::localized(baseName);
    kind.group = group;
    kind.availability = std::move(availability);
    kind.fileTemplate = std::move(fileTemplate);
    return kind;
}

std::vector<FileKind> makeCatalogue() {
    using A = FileKind::Availability;
    using T = FileKind::Template;
    // Keeps the OpenDocument kinds from being offered just because a Microsoft application can
    // open them; isOffered always adds "com.apple." to these prefixes.
    const std::vector<std::string> notMicrosoft{"com.microsoft."};
    std::vector<FileKind> kinds;
    kinds.reserve(15);
    // Groups run 0 Microsoft, 1 iWork, 2 OpenDocument, 3 text, 4 images. Only the spreadsheet
    // templates (xlsx, numbers, ods) are per language, so their resource name gets a "-<language>"
    // suffix.
    kinds.push_back(
        makeKind("docx", "Word document", "New Word document", 0, A::app({"com.microsoft.Word"}), T::bundled("docx", false)));
    kinds.push_back(
        makeKind("xlsx", "Excel workbook", "New Excel workbook", 0, A::app({"com.microsoft.Excel"}), T::bundled("xlsx", true)));
    kinds.push_back(makeKind("pptx", "PowerPoint presentation", "New PowerPoint presentation", 0,
                             A::app({"com.microsoft.Powerpoint"}), T::bundled("pptx", false)));
    kinds.push_back(makeKind("pages", "Pages document", "New Pages document", 1,
                             A::app({"com.apple.Pages", "com.apple.iWork.Pages"}), T::bundled("pages", false)));
    kinds.push_back(makeKind("numbers", "Numbers spreadsheet", "New Numbers spreadsheet", 1,
                             A::app({"com.apple.Numbers", "com.apple.iWork.Numbers"}), T::bundled("numbers", true)));
    kinds.push_back(makeKind("key", "Keynote presentation", "New Keynote presentation", 1,
                             A::app({"com.apple.Keynote", "com.apple.iWork.Keynote"}), T::bundled("key", false)));
    kinds.push_back(makeKind("odt", "OpenDocument text", "New OpenDocument text", 2,
                             A::editor("org.oasis-open.opendocument.text", notMicrosoft), T::bundled("odt", false)));
    kinds.push_back(makeKind("ods", "OpenDocument spreadsheet", "New OpenDocument spreadsheet", 2,
                             A::editor("org.oasis-open.opendocument.spreadsheet", notMicrosoft), T::bundled("ods", true)));
    kinds.push_back(makeKind("odp", "OpenDocument presentation", "New OpenDocument presentation", 2,
                             A::editor("org.oasis-open.opendocument.presentation", notMicrosoft), T::bundled("odp", false)));
    // Empty fixed content: a new text or Markdown file has zero bytes.
    kinds.push_back(makeKind("txt", "Text document", "New text document", 3, A::always(), T::fixed("")));
    kinds.push_back(makeKind("md", "Markdown document", "New Markdown document", 3, A::always(), T::fixed("")));
    // Only png and jpg use the encoder, so with a null encoder their producers are the ones that
    // can fail; psd and svg ignore it.
    kinds.push_back(makeKind("png", "PNG image", "New image", 4, A::always(),
                             T::generated([](const ImageEncoder* e) { return BlankImage::encode(e, ImageEncoder::png, {}); })));
    kinds.push_back(makeKind("jpg", "JPEG image", "New image", 4, A::always(), T::generated([](const ImageEncoder* e) {
                                 return BlankImage::encode(e, ImageEncoder::jpeg, {{ImageEncoder::lossyCompressionQuality, 0.9}});
                             })));
    kinds.push_back(makeKind("psd", "Photoshop document", "New Photoshop document", 4, A::editor("com.adobe.photoshop-image"),
                             T::generated([](const ImageEncoder*) -> NewFileResult<std::string> { return BlankImage::psd(); })));
    kinds.push_back(makeKind("svg", "SVG drawing", "New drawing", 4, A::always(),
                             T::generated([](const ImageEncoder*) -> NewFileResult<std::string> { return BlankImage::svg(); })));
    return kinds;
}

bool hasPrefix(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// For app, an empty identifier list offers nothing. For editor, one editor matching none of the
// prefixes is enough: with editors "com.apple.TextEdit" and "org.libreoffice.script" for odt, the
// second one offers the kind; no editors at all gives false.
bool isOffered(const FileKind::Availability& availability, const AppLookup& lookup) {
    switch (availability.kind) {
        case FileKind::Availability::Case::always:
            return true;
        case FileKind::Availability::Case::app:
            for (const auto& identifier : availability.bundleIdentifiers) {
                if (lookup.isInstalled(identifier)) return true;
            }
            return false;
        case FileKind::Availability::Case::editor: {
            std::vector<std::string> prefixes{"com.apple."};
            prefixes.insert(prefixes.end(), availability.excludingPrefixes.begin(), availability.excludingPrefixes.end());
            for (const auto& editor : lookup.editors(availability.typeIdentifier)) {
                bool excluded = false;
                for (const auto& prefix : prefixes) excluded = excluded || hasPrefix(editor, prefix);
                if (!excluded) return true;
            }
            return false;
        }
    }
    // Reached only if kind holds a value outside the enum.
    return false;
}

// The language part of a locale name ("nl_BE.UTF-8" gives "nl"); empty for
// the C and POSIX locales.
std::string languageOf(std::string name) {
    // With no separator, find_first_of gives npos and substr keeps the whole name: "fr@euro" gives
    // "fr", "de" stays "de". An empty name stays empty, and callers skip it.
    name = name.substr(0, name.find_first_of("_.@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

// The user's preferred languages, best first, the way gettext reads them:
// under the plain C locale nothing but English, whatever LANGUAGE says; else
// LANGUAGE when set, else the process's message locale.
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> out;
    // Passing nullptr only queries the locale and never changes it. A null answer is treated as
    // the C locale, which yields no languages, so templateLanguage falls back to "en".
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    const std::string locale = current ? current : "C";
    if (locale == "C" || locale == "POSIX") return out;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all(list);
        // Using <= lets an empty last segment be read. Empty segments give an empty language and
        // are dropped, so "nl::fr_FR:" yields "nl", "fr".
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = all.find(':', start);
            // On the last segment end is npos, so the length wraps to a huge value and substr
            // takes the rest of the text.
            const std::string language = languageOf(all.substr(start, end - start));
            if (!language.empty()) out.push_back(language);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }
    if (const std::string language = languageOf(locale); !language.empty()) out.push_back(language);
    return out;
}

// English is the bundle's own language; the others are its compiled catalogues.
bool bundleHasLanguage(const std::string& language) {
    if (language == "en") return true;
    std::error_code ec;
    // The error_code overload turns a missing or unreadable directory into false instead of an
    // exception.
    return fs::is_directory(bundle().resource("locale/" + language), ec);
}
}  // namespace

FileKind::Availability FileKind::Availability::app(std::vector<std::string> bundleIdentifiers) {
    Availability a;
    a.kind = Case::app;
    a.bundleIdentifiers = std::move(bundleIdentifiers);
    return a;
}

FileKind::Availability FileKind::Availability::editor(std::string typeIdentifier, std::vector<std::string> excludingPrefixes) {
    Availability a;
    a.kind = Case::editor;
    a.typeIdentifier = std::move(typeIdentifier);
    a.excludingPrefixes = std::move(excludingPrefixes);
    return a;
}

FileKind::Availability FileKind::Availability::always() {
    return Availability{};
}

FileKind::Template FileKind::Template::fixed(std::string data) {
    Template t;
    t.kind = Case::data;
    t.data = std::move(data);
    return t;
}

FileKind::Template FileKind::Template::bundled(std::string resourceName, bool perLanguage) {
    Template t;
    t.kind = Case::bundled;
    t.resourceName = std::move(resourceName);
    t.perLanguage = perLanguage;
    return t;
}

FileKind::Template FileKind::Template::generated(Producer producer) {
    Template t;
    t.kind = Case::generated;
    t.producer = std::move(producer);
    return t;
}

NewFileResult<std::string> FileKind::templateData(const ImageEncoder* encoder) const {
    switch (fileTemplate.kind) {
        case Template::Case::data:
            return fileTemplate.data;
        case Template::Case::generated:
            // An empty producer gives couldNotWrite rather than throwing std::bad_function_call.
            if (!fileTemplate.producer) return NewFileError::couldNotWrite;
            return fileTemplate.producer(encoder);
        case Template::Case::bundled: {
            std::string name = fileTemplate.resourceName;
            // xlsx under French, for example, reads "Template/xlsx-fr.xlsx".
            if (fileTemplate.perLanguage) name += "-" + templateLanguage();
            const fs::path path = bundle().resource("Template/" + name + "." + fileExtension);
            // maxTemplateBytes (64 MiB) bounds the read. Any failure reported by readFile becomes
            // couldNotWrite.
            auto bytes = FileSystem::readFile(path, maxTemplateBytes);
            if (!bytes) return NewFileError::couldNotWrite;
            return std::move(*bytes);
        }
    }
    return NewFileError::couldNotWrite;
}

const std::vector<FileKind>& FileKind::all() {
    // The local static is initialized once even when several threads call this first at the same
    // time, as C++ guarantees; later calls share the same vector.
    static const std::vector<FileKind> kinds = makeCatalogue();
    return kinds;
}

std::vector<FileKind> FileKind::available(const AppLookup& lookup) {
    std::vector<FileKind> out;
    // The order of all() is kept, and each kept kind is copied into the result.
    for (const auto& kind : all()) {
        if (isOffered(kind.availability, lookup)) out.push_back(kind);
    }
    return out;
}

std::optional<FileKind> FileKind::with(const std::string& id) {
    for (const auto& kind : all()) {
        if (kind.id == id) return kind;
    }
    return std::nullopt;
}

// Only the first preferred language the bundle has counts, and the result is then narrowed to nl,
// fr or en. With LANGUAGE "fr_CA:nl" and a French catalogue, "fr" is returned; under the C locale
// there are no preferences, so "en".
std::string FileKind::templateLanguage() {
    std::string best = "en";
    for (const auto& language : preferredLanguages()) {
        if (bundleHasLanguage(language)) {
            best = language;
            break;
        }
    }
    return best == "nl" || best == "fr" ? best : "en";
}

namespace NewFileMenu {
std::string title() {
    return NewFileTexts::localized("New file");
}
std::string cut() {
    return NewFileTexts::localized("Cut");
}
std::string paste() {
    return NewFileTexts::localized("Paste here");
}
std::string pasteMerging() {
    return NewFileTexts::localized("Paste and merge");
}
std::string copyPath() {
    return NewFileTexts::localized("Copy path");
}
std::string openTerminal() {
    return NewFileTexts::localized("Open in Terminal");
}
}  // namespace NewFileMenu
