/*
 * Reads and writes the Desktop Entry format: key files of [groups] holding key=value lines, their
 * string escapes, and the quoting rules of the Exec key. Writing quotes each argument and then
 * applies the string escapes; parsing undoes them in the reverse order, string escapes first.
 * localized picks a key's translation by language, while readKeyFile and mainGroup read a whole
 * file or its main group.
 */
#include "PellomarCore/Core/DesktopEntry.h"

#include <sstream>

#include "PellomarCore/Core/FileSystem.h"

namespace {
// Characters that make an argument need quotes.
bool isReserved(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '"':
        case '\'':
        case '\\':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '$':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
        case '`':
            return true;
        default:
            return false;
    }
}

// The string escapes every value of a desktop entry takes.
std::string escapeValue(const std::string& raw) {
    std::string out;
    for (char c : raw) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Undoes the key-file escapes \s, \n, \t, \r and \\; a backslash at the very end makes the value
// unreadable.
std::optional<std::string> unescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Not a string escape: kept for the Exec quoting rules to read.
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// Strips only spaces and tabs; a line of nothing else becomes empty.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}
}  // namespace

namespace DesktopEntry {
std::string quoteExecArgument(const std::string& argument) {
    std::string doubled;
    for (char c : argument) {
        doubled += c;
        if (c == '%') doubled += '%';
    }
    // An empty argument needs quotes, or it would vanish between separators.
    bool needsQuotes = doubled.empty();
    for (char c : doubled) needsQuotes = needsQuotes || isReserved(c);
    if (!needsQuotes) return doubled;
    std::string out = "\"";
    for (char c : doubled) {
        // Inside quotes only these four characters take a backslash: say "hi" becomes "say
        // \"hi\"".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string execValue(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += quoteExecArgument(argument);
    }
    // The line is then escaped as any string value, so each backslash the quoting wrote doubles
    // again: the argument a\b ends in the file as a\\\\b between quotes.
    return escapeValue(line);
}

std::optional<std::vector<std::string>> parseExec(const std::string& value) {
    const auto line = unescapeValue(value);
    if (!line) return std::nullopt;
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    bool dropped = false;  // the argument was a lone field code
    for (std::size_t i = 0; i < line->size(); ++i) {
        const char c = (*line)[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == line->size()) return std::nullopt;
                const char next = (*line)[++i];
                if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                current += next;
            } else if (c == '%') {
                // Field codes have no place inside quotes; only a doubled `%` does.
                if (i + 1 == line->size() || (*line)[i + 1] != '%') return std::nullopt;
                current += '%';
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        // Only a space separates arguments, and a run of spaces separates once since inArgument is
        // cleared; a tab outside quotes stays in the argument.
        if (c == ' ') {
            if (inArgument && !dropped) arguments.push_back(current);
            current.clear();
            inArgument = false;
            dropped = false;
            continue;
        }
        inArgument = true;
        // A quote may open mid-argument: a"b c" gives the single argument ab c.
        if (c == '"') {
            quoted = true;
        } else if (c == '%') {
            if (i + 1 == line->size()) return std::nullopt;
            const char code = (*line)[++i];
            if (code == '%') {
                current += '%';
            } else if (current.empty()) {
                // A field code at an argument's start drops the whole argument, whatever follows:
                // %f and %fx both vanish, while x%f only loses the code and gives x.
                dropped = true;  // %f, %u and the like stand for nothing here
            }
        } else {
            current += c;
        }
    }
    // An unclosed quote makes the whole line unreadable.
    if (quoted) return std::nullopt;
    if (inArgument && !dropped) arguments.push_back(current);
    return arguments;
}

KeyFile parseKeyFile(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    KeyFile groups;
    Group* group = nullptr;
    while (std::getline(in, line)) {
        // Lines ending in CR LF read the same as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            const bool closed = trimmed.size() > 2 && trimmed.back() == ']';
            // A header such as "[]" or one without its closing bracket clears the group, so keys
            // after it are skipped until the next good header; a repeated header adds to the same
            // group.
            group = closed ? &groups[trimmed.substr(1, trimmed.size() - 2)] : nullptr;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!group || equals == std::string::npos) continue;
        std::string key = trim(trimmed.substr(0, equals));
        // emplace keeps the first of duplicate keys; keys such as Name[nl] are stored whole, and
        // values stay escaped but trimmed.
        if (!key.empty()) group->emplace(std::move(key), trim(trimmed.substr(equals + 1)));
    }
    return groups;
}

std::optional<KeyFile> readKeyFile(const std::filesystem::path& path) {
    // The 256 KiB cap is handed to FileSystem::readLinkedFile; when it gives no text there is no
    // key file.
    constexpr std::size_t maxBytes = 256 * 1024;
    const auto text = FileSystem::readLinkedFile(path, maxBytes);
    if (!text) return std::nullopt;
    return parseKeyFile(*text);
}

std::string stringValue(const std::string& raw) {
    // A value with a lone final backslash is returned as written rather than lost.
    return unescapeValue(raw).value_or(raw);
}

std::optional<std::string> localized(const Group& group, const std::string& key, const std::vector<std::string>& languages) {
    const auto find = [&group](const std::string& name) -> std::optional<std::string> {
        const auto it = group.find(name);
        // An empty value counts as absent, so the search goes on to the next form.
        if (it == group.end() || it->second.empty()) return std::nullopt;
        return it->second;
    };
    for (const auto& language : languages) {
        // Each language tries its full form, then its part before '_': for ["nl_BE", "fr"] and key
        // Name the order is Name[nl_BE], Name[nl], Name[fr], then plain Name.
        if (auto value = find(key + "[" + language + "]")) return value;
        if (const auto country = language.find('_'); country != std::string::npos) {
            if (auto value = find(key + "[" + language.substr(0, country) + "]")) return value;
        }
    }
    return find(key);
}

std::optional<Group> mainGroup(const std::string& text) {
    auto groups = parseKeyFile(text);
    const auto main = groups.find("Desktop Entry");
    // Only the group named Desktop Entry is kept; without it there is no main group.
    if (main == groups.end()) return std::nullopt;
    return std::move(main->second);
}
}  // namespace DesktopEntry
