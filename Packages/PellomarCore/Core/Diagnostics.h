#pragma once
#include <optional>
#include <string>

class ToolRegistry;

// The plain-text summary that a problem report carries (version, system,
// edition, every tool by its name with whether it is in use and its detail
// line) and the mail link that hands it to the user's mail program. The user
// reads it before sending it: it is written in words, not as code. The text
// holds no path or file name: anything in a tool's detail that looks like one
// is replaced.
namespace Diagnostics {
// The maker's support address (a setting of the build).
inline constexpr const char* supportAddress = "support@pellomar.org";

// The text for this program on this system.
std::string text(const ToolRegistry& registry, bool confined);
// The text from its parts; `system` is the whole system line.
std::string text(const std::string& appVersion, const std::string& build, const std::string& system, bool isAppStore,
                 const ToolRegistry& registry);

// The system line: the os-release name and version, then the kernel release in
// parentheses when known ("Debian GNU/Linux 12 (6.1.0-18-amd64)").
std::string systemText(const std::string& osRelease, const std::optional<std::string>& kernelRelease);
// The system line of the running system (os-release and uname).
std::string systemText();

// A "mailto:" link to the support address with the subject "Pellomar Kit
// <version>" and a body of the localized prompt, three empty lines, "---" and
// `text`. Every character but the unreserved ones is percent-encoded, "+" included.
std::optional<std::string> mailURL(const std::string& text, const std::string& version);

// `detail` with every absolute or home-relative path and file URL replaced by "<path>".
std::string withoutPaths(const std::string& detail);
// Percent-encodes all but A-Z, a-z, 0-9 and "-._~".
std::string percentEncoded(const std::string& text);
}  // namespace Diagnostics
