/*
 * Holds the shortcut guide's fixed table of Windows keys and their Linux desktop equivalents,
 * turns it into ShortcutPair rows with translated texts, and filters rows by a search query. all()
 * translates each action, but of the desktop texts only the notes in words; key texts pass through
 * as written. filter() trims the query and brings it, and each field it searches, into one
 * comparable form: composed, case-folded, and aware of the Turkish and Azerbaijani i. It then
 * keeps, in the order given, the rows where any field contains the query.
 */
#include "WindowsExtrasTool/Core/ShortcutPair.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "WindowsExtrasTool/Core/ExtrasTexts.h"

namespace {
// One table entry, held as constant English texts so the whole table can be constexpr; all() turns
// each entry into a ShortcutPair.
struct Row {
    ShortcutGroup group;
    const char* action;
    const char* windows;
    const char* desktop;
    bool desktopIsLocalized;  // a note in words where no key does it by default
};

// clang-format off
constexpr Row rows[] = {
    {ShortcutGroup::editing, "Copy", "Ctrl+C", "Ctrl+C", false},
    {ShortcutGroup::editing, "Cut", "Ctrl+X", "Ctrl+X", false},
    {ShortcutGroup::editing, "Paste", "Ctrl+V", "Ctrl+V", false},
    {ShortcutGroup::editing, "Paste without formatting", "Ctrl+Shift+V", "Ctrl+Shift+V", false},
    {ShortcutGroup::editing, "Undo", "Ctrl+Z", "Ctrl+Z", false},
    {ShortcutGroup::editing, "Redo", "Ctrl+Y", "Ctrl+Shift+Z", false},
    {ShortcutGroup::editing, "Select all", "Ctrl+A", "Ctrl+A", false},
    {ShortcutGroup::editing, "Find", "Ctrl+F", "Ctrl+F", false},
    {ShortcutGroup::editing, "Save", "Ctrl+S", "Ctrl+S", false},
    {ShortcutGroup::editing, "Print", "Ctrl+P", "Ctrl+P", false},
    {ShortcutGroup::text, "Start of the line", "Home", "Home", false},
    {ShortcutGroup::text, "End of the line", "End", "End", false},
    {ShortcutGroup::text, "Start of the document", "Ctrl+Home", "Ctrl+Home", false},
    {ShortcutGroup::text, "End of the document", "Ctrl+End", "Ctrl+End", false},
    {ShortcutGroup::text, "Previous or next word", "Ctrl+← / Ctrl+→", "Ctrl+← / Ctrl+→", false},
    {ShortcutGroup::text, "Delete the previous word", "Ctrl+Backspace", "Ctrl+Backspace", false},
    {ShortcutGroup::text, "Delete the next character", "Delete", "Delete", false},
    {ShortcutGroup::text, "Emoji and symbols", "Win+.", "Ctrl+.", false},
    {ShortcutGroup::windowsAndApps, "Switch between apps", "Alt+Tab", "Alt+Tab / Super+Tab", false},
    {ShortcutGroup::windowsAndApps, "Close window or tab", "Ctrl+W", "Ctrl+W", false},
    {ShortcutGroup::windowsAndApps, "Quit the app", "Alt+F4", "Ctrl+Q", false},
    {ShortcutGroup::windowsAndApps, "Minimize the window", "Win+↓", "Super+H", false},
    {ShortcutGroup::windowsAndApps, "Full screen", "F11", "F11", false},
    {ShortcutGroup::windowsAndApps, "Show the desktop", "Win+D", "— (none by default)", true},
    {ShortcutGroup::windowsAndApps, "All open windows", "Win+Tab", "Super", false},
    {ShortcutGroup::windowsAndApps, "Window to the left or right half", "Win+← / Win+→", "Super+← / Super+→", false},
    {ShortcutGroup::windowsAndApps, "Maximize the window", "Win+↑", "Super+↑", false},
    {ShortcutGroup::windowsAndApps, "New tab", "Ctrl+T", "Ctrl+T", false},
    {ShortcutGroup::windowsAndApps, "Reopen the closed tab", "Ctrl+Shift+T", "Ctrl+Shift+T", false},
    {ShortcutGroup::windowsAndApps, "Next tab", "Ctrl+Tab", "Ctrl+Page Down / Ctrl+Tab", false},
    {ShortcutGroup::windowsAndApps, "Reload the page", "F5", "F5 / Ctrl+R", false},
    {ShortcutGroup::screenshots, "Whole screen", "PrtScn", "Shift+Print", false},
    {ShortcutGroup::screenshots, "Part of the screen", "Win+Shift+S", "Print", false},
    {ShortcutGroup::screenshots, "One window", "Alt+PrtScn", "Alt+Print", false},
    {ShortcutGroup::screenshots, "Screenshot and recording options", "Win+Shift+S", "Print / Ctrl+Alt+Shift+R", false},
    {ShortcutGroup::finder, "Open a Files window", "Win+E", "— (Super, then type Files)", true},
    {ShortcutGroup::finder, "Rename", "F2", "F2", false},
    {ShortcutGroup::finder, "Move to the Trash", "Delete", "Delete", false},
    {ShortcutGroup::finder, "Delete immediately", "Shift+Delete", "Shift+Delete", false},
    {ShortcutGroup::finder, "Properties", "Alt+Enter", "Ctrl+I / Alt+Enter", false},
    {ShortcutGroup::finder, "New folder", "Ctrl+Shift+N", "Ctrl+Shift+N", false},
    {ShortcutGroup::finder, "Open the selected item", "Enter", "Enter", false},
    {ShortcutGroup::finder, "Up one folder", "Alt+↑", "Alt+↑", false},
    {ShortcutGroup::finder, "Back", "Alt+←", "Alt+←", false},
    {ShortcutGroup::finder, "Quick preview", "Alt+P", "Space", false},
    {ShortcutGroup::system, "Search", "Win+S", "Super", false},
    {ShortcutGroup::system, "Lock the screen", "Win+L", "Super+L", false},
    {ShortcutGroup::system, "Force quit an app", "Ctrl+Alt+Del", "— (an app that stops answering offers Force Quit)", true},
    {ShortcutGroup::system, "Task Manager", "Ctrl+Shift+Esc", "Super, then System Monitor", true},
    {ShortcutGroup::system, "Switch keyboard language", "Win+Space", "Super+Space", false},
};
// clang-format on

// The text in the form used for comparing: canonically composed (NFC), then
// case-folded, with the Turkic dotted and dotless i where the language has them.
icu::UnicodeString comparable(const icu::UnicodeString& text) {
    // A failed NFC lookup or normalization leaves the text as given, so comparison still works,
    // only without composing.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString out = U_SUCCESS(status) ? nfc->normalize(text, status) : text;
    if (U_FAILURE(status)) out = text;
    // The language comes from ICU's default locale, so matching depends on the process locale.
    // Under "tr" or "az", folding maps "I" to dotless "ı" and "İ" to "i", instead of the default
    // mappings.
    const std::string language = icu::Locale::getDefault().getLanguage();
    const bool turkic = language == "tr" || language == "az";
    out.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    // Folding can leave a decomposed form behind; compose again.
    status = U_ZERO_ERROR;
    // A missing normalizer skips this step. A failure here returns the folded text before
    // composing.
    icu::UnicodeString composed = nfc ? nfc->normalize(out, status) : out;
    return U_SUCCESS(status) ? composed : out;
}

// Trims spaces and tabs (horizontal white space, not line breaks) at both ends.
icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    // Indexes count UTF-16 units; moveIndex32 steps by whole code points, so a surrogate pair is
    // never split. For example, "\t copy " gives "copy", and a text of only blanks gives an empty
    // result because start reaches end.
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isblank(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!u_isblank(text.char32At(previous))) break;
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}
}  // namespace

namespace ShortcutGroups {
// Returns an empty title only for a value outside the six enumerators.
std::string title(ShortcutGroup group) {
    switch (group) {
        case ShortcutGroup::editing:
            return ExtrasTexts::localized("Editing");
        case ShortcutGroup::text:
            return ExtrasTexts::localized("Text and navigation");
        case ShortcutGroup::windowsAndApps:
            return ExtrasTexts::localized("Windows and apps");
        case ShortcutGroup::screenshots:
            return ExtrasTexts::localized("Screenshots");
        case ShortcutGroup::finder:
            return ExtrasTexts::localized("Files and File Explorer");
        case ShortcutGroup::system:
            return ExtrasTexts::localized("System");
    }
    return {};
}
}  // namespace ShortcutGroups

// Translates on every call, so a change of language shows in the next list. The reserve matches
// the table's size exactly.
std::vector<ShortcutPair> ShortcutPair::all() {
    std::vector<ShortcutPair> list;
    list.reserve(std::size(rows));
    for (const Row& r : rows)
        list.push_back({r.group, ExtrasTexts::localized(r.action), r.windows,
                        r.desktopIsLocalized ? ExtrasTexts::localized(r.desktop) : r.desktop});
    return list;
}

// An empty needle after trimming returns a copy of the input. Otherwise the key is computed once,
// but each field is converted on every test. For example, "  ctrl+shift " becomes "ctrl+shift" and
// keeps "Paste without formatting" through its Ctrl+Shift+V. "select all" matches "Select all",
// but "selectall" does not.
std::vector<ShortcutPair> ShortcutPair::filter(const std::vector<ShortcutPair>& pairs, const std::string& query) {
    const icu::UnicodeString needle = trimmed(icu::UnicodeString::fromUTF8(query));
    if (needle.isEmpty()) return pairs;
    const icu::UnicodeString key = comparable(needle);
    const auto contains = [&key](const std::string& text) {
        return comparable(icu::UnicodeString::fromUTF8(text)).indexOf(key) >= 0;
    };
    std::vector<ShortcutPair> out;
    for (const auto& p : pairs)
        if (contains(p.action) || contains(p.windows) || contains(p.desktop)) out.push_back(p);
    return out;
}
