#include "PellomarCore/Core/DesktopEntry.h"

#include <sstream>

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
    bool needsQuotes = doubled.empty();
    for (char c : doubled) needsQuotes = needsQuotes || isReserved(c);
    if (!needsQuotes) return doubled;
    std::string out = "\"";
    for (char c : doubled) {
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
        if (c == ' ') {
            if (inArgument && !dropped) arguments.push_back(current);
            current.clear();
            inArgument = false;
            dropped = false;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%') {
            if (i + 1 == line->size()) return std::nullopt;
            const char code = (*line)[++i];
            if (code == '%') {
                current += '%';
            } else if (current.empty()) {
                dropped = true;  // %f, %u and the like stand for nothing here
            }
        } else {
            current += c;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument && !dropped) arguments.push_back(current);
    return arguments;
}

std::optional<std::map<std::string, std::string>> mainGroup(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool inMain = false;
    bool sawMain = false;
    std::map<std::string, std::string> keys;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            inMain = trimmed == "[Desktop Entry]";
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain) continue;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        keys.emplace(trim(trimmed.substr(0, equals)), trim(trimmed.substr(equals + 1)));
    }
    if (!sawMain) return std::nullopt;
    return keys;
}
}  // namespace DesktopEntry
