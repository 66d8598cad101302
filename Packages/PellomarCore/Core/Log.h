#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The program's identifiers, shared by every module.
namespace ProgramIdentity {
inline constexpr const char* bundleIdentifier = "org.pellomar.Kit";
inline constexpr const char* extensionBundleIdentifier = "org.pellomar.Kit.Finder";
inline constexpr const char* teamIdentifier = "PELLOMAR01";
}  // namespace ProgramIdentity

// The log's categories, one per area of the program that logs.
enum class LogCategory {
    tools,
    panel,
    hotKey,
    loginItem,
    newFile,
    finderExtension,
    shelf,
    keepAwake,
    showDesktop,
    finderKeys,
    handySettings,
    lockWhenAway,
    updater,  // logged under the updater's own subsystem
};
// The category's name as the log shows it ("Tools", "Panel", ...).
const char* logCategoryName(LogCategory category);

// One line of the log as handed to a sink.
struct LogRecord {
    enum class Level { debug, info, notice, error, fault };
    std::string subsystem;
    std::string category;
    Level level;
    std::string message;
};

// Writes short English lines under a subsystem and a category. Formats use
// printf-style placeholders such as %s, %d and %ld; each takes the next
// argument in turn, as text.
// Lines go to stderr as "subsystem/category level: message" unless a sink is set.
class Log {
public:
    explicit Log(LogCategory category, std::string subsystem = ProgramIdentity::bundleIdentifier)
        : subsystem_(std::move(subsystem)), category_(logCategoryName(category)) {}

    template <typename... A>
    void debug(std::string_view format, const A&... args) const {
        write(LogRecord::Level::debug, format, {text(args)...});
    }
    template <typename... A>
    void info(std::string_view format, const A&... args) const {
        write(LogRecord::Level::info, format, {text(args)...});
    }
    template <typename... A>
    void notice(std::string_view format, const A&... args) const {
        write(LogRecord::Level::notice, format, {text(args)...});
    }
    template <typename... A>
    void error(std::string_view format, const A&... args) const {
        write(LogRecord::Level::error, format, {text(args)...});
    }
    template <typename... A>
    void fault(std::string_view format, const A&... args) const {
        write(LogRecord::Level::fault, format, {text(args)...});
    }

    // Replaces where lines go (tests capture them); an empty sink restores stderr.
    using Sink = std::function<void(const LogRecord&)>;
    static void setSink(Sink sink);
    // The message with its placeholders filled in.
    static std::string format(std::string_view format, const std::vector<std::string>& args);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    template <typename T>
    static std::string text(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            return v ? "true" : "false";
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(v));
        } else {
            std::ostringstream s;
            s << v;
            return s.str();
        }
    }
    void write(LogRecord::Level level, std::string_view format, std::vector<std::string> args) const;
    std::string subsystem_;
    std::string category_;
};
