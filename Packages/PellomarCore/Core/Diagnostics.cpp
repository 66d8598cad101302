/*
 * Builds the problem report's plain text and the mailto link that carries it. The public text()
 * gathers the version, the build, a system line from os-release and uname, and each registered
 * tool's state from the ToolRegistry. A tool's detail passes through withoutPaths and then oneLine
 * before it is added. mailURL wraps a finished text into a link whose subject and body go through
 * percentEncoded.
 */
#include "PellomarCore/Core/Diagnostics.h"

#include <sys/utsname.h>

#include <map>
#include <sstream>

#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/ToolRegistry.h"

namespace {
// One line of outside text: control characters become spaces, length is capped.
std::string oneLine(const std::string& text, std::size_t max = 120) {
    std::string out;
    for (char c : text) {
        // The cap is checked before each append, so the result never passes `max`: a 130-character
        // text with max 120 keeps 120 characters.
        if (out.size() >= max) break;
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    }
    return out;
}

// The value of an os-release key, its quotes and escapes removed.
std::optional<std::string> osReleaseValue(const std::string& osRelease, const std::string& key) {
    std::istringstream in(osRelease);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test, so "NAME" does not match "PRETTY_NAME=". Only the
        // first matching line is read.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                // A backslash is dropped and the character after it kept, so `"a\"b"` gives `a"b`.
                // A backslash just before the closing quote stays as written.
                if (value[i] == '\\' && i + 2 < value.size()) ++i;
                unquoted += value[i];
            }
            value = unquoted;
        }
        return value;
    }
    return std::nullopt;
}

bool startsPath(const std::string& text, std::size_t i) {
    // Callers pass i < text.size(). A lone "~" or "~/..." counts as a path, "~user" does not.
    if (text[i] == '/') return true;
    if (text[i] == '~' && (i + 1 == text.size() || text[i + 1] == '/')) return true;
    return text.compare(i, 7, "file://") == 0;
}
}  // namespace

namespace Diagnostics {
std::string text(const ToolRegistry& registry, bool confined) {
    // "?" stands in the header when no build is known.
    return text(AppInfo::version(), AppInfo::current().build.value_or("?"), systemText(), confined, registry);
}

std::string text(const std::string& appVersion, const std::string& build, const std::string& system, bool confined,
                 const ToolRegistry& registry) {
    std::string out = "Pellomar Kit " + appVersion + " (" + build + ")\n";
    out += system + "\n";
    out += std::string("Flatpak: ") + (confined ? "yes" : "no") + "\n";
    out += "Tools:";
    // Each tool by the name the user knows it by, and whether it is in use;
    // a tool's own switches and states follow in its detail.
    for (PellomarTool* tool : registry.tools()) {
        const bool on = registry.isEnabled(tool->id());
        out += "\n- " + oneLine(tool->name()) + ": " + (on ? "in use" : "not in use");
        if (!on) continue;
        // Paths are replaced before the 200-character cap, so a long path cannot push the rest of
        // the detail out.
        if (auto detail = tool->diagnosticDetail()) out += ", " + oneLine(withoutPaths(*detail), 200);
    }
    return out;
}

std::string systemText(const std::string& osRelease, const std::optional<std::string>& kernelRelease) {
    std::string name = osReleaseValue(osRelease, "NAME").value_or("Linux");
    // An empty `NAME=` line also falls back to "Linux".
    if (name.empty()) name = "Linux";
    std::string line = name;
    if (auto version = osReleaseValue(osRelease, "VERSION_ID"); version && !version->empty()) line += " " + *version;
    // Capped before the kernel is added, so the kernel part keeps its own cap of 60.
    line = oneLine(line);
    if (kernelRelease && !kernelRelease->empty()) line += " (" + oneLine(*kernelRelease, 60) + ")";
    return line;
}

std::string systemText() {
    auto osRelease = FileSystem::readFile("/etc/os-release", 64 * 1024);
    if (!osRelease) osRelease = FileSystem::readFile("/usr/lib/os-release", 64 * 1024);
    std::optional<std::string> kernel;
    struct utsname names {};
    // When uname fails, the line has no parenthesis.
    if (::uname(&names) == 0) kernel = std::string(names.release);
    return systemText(osRelease.value_or(""), kernel);
}

std::optional<std::string> mailURL(const std::string& text, const std::string& version) {
    const std::string prompt = CoreTexts::localized("Describe what happened:");
    // Four newlines leave three empty lines for the user to write in above "---".
    const std::string body = prompt + "\n\n\n\n---\n" + text;
    return std::string("mailto:") + supportAddress + "?subject=" + percentEncoded("Pellomar Kit " + version) +
           "&body=" + percentEncoded(body);
}

std::string withoutPaths(const std::string& detail) {
    std::string out;
    std::size_t i = 0;
    while (i < detail.size()) {
        // A path is only seen at a word start: `config=/home/a/x.json, ok` becomes `config=<path>,
        // ok`, while `a/b` stays as written.
        const bool atWordStart = i == 0 || detail[i - 1] == ' ' || detail[i - 1] == '"' || detail[i - 1] == '\'' ||
                                 detail[i - 1] == '(' || detail[i - 1] == '=' || detail[i - 1] == ':';
        if (atWordStart && startsPath(detail, i)) {
            // A path runs to the end of the word; names with spaces are cut at the first one.
            while (i < detail.size() && detail[i] != ' ' && detail[i] != ',' && detail[i] != ')' && detail[i] != '"' &&
                   detail[i] != '\'')
                ++i;
            out += "<path>";
            // The character that ended the path is not consumed; the next pass copies it.
            continue;
        }
        out += detail[i++];
    }
    return out;
}

std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low: a space (0x20) gives "%20" and "+" gives "%2B".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}
}  // namespace Diagnostics
