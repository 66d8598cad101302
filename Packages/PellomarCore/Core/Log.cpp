/*
 * Keeps one process-wide sink behind a mutex and fills printf-style placeholders, in order, with
 * arguments already rendered as text. write formats outside the lock, then under it hands the
 * record to the sink, or, with no sink set, prints lines other than debug ones to stderr. Sink
 * calls and stderr writes are serialised across threads.
 */
#include "PellomarCore/Core/Log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex sinkMutex;
// Constructed on its first call.
Log::Sink& sink() {
    static Log::Sink s;
    return s;
}
const char* levelName(LogRecord::Level l) {
    switch (l) {
        case LogRecord::Level::debug:
            return "debug";
        case LogRecord::Level::info:
            return "info";
        case LogRecord::Level::notice:
            return "notice";
        case LogRecord::Level::error:
            return "error";
        case LogRecord::Level::fault:
            return "fault";
    }
    // Returned only for a value outside the listed enumerators.
    return "";
}
}  // namespace

void Log::setSink(Sink s) {
    std::lock_guard lock(sinkMutex);
    sink() = std::move(s);
}

// Only l, h, z, j, t and q are skipped as length letters before the conversion character, whose
// kind is then ignored. Example: "%ld of %s%%" with "3" and "x" gives "3 of x%".
std::string Log::format(std::string_view fmt, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < fmt.size() && std::string_view("lhzjtq").find(fmt[j]) != std::string_view::npos) ++j;  // length
        // A placeholder cut off at the end, such as "%" or "%l", is copied literally.
        if (j >= fmt.size()) {
            out += fmt.substr(i);
            break;
        }
        // Too few arguments show "<missing>"; extra ones are ignored.
        out += next < args.size() ? args[next] : std::string("<missing>");
        ++next;
        i = j;  // the conversion character (s, d, u, f, @, ...)
    }
    return out;
}

void Log::write(LogRecord::Level level, std::string_view fmt, std::vector<std::string> args) const {
    LogRecord record{subsystem_, category_, level, format(fmt, args)};
    std::lock_guard lock(sinkMutex);
    // The sink runs while the mutex is held, and std::mutex is not recursive, so a sink must not
    // log or call setSink.
    if (sink()) {
        sink()(record);
        return;
    }
    // Debug lines are dropped only on the stderr path; a sink receives every level.
    if (level == LogRecord::Level::debug) return;
    std::fprintf(stderr, "%s/%s %s: %s\n", record.subsystem.c_str(), record.category.c_str(), levelName(level),
                 record.message.c_str());
}

const char* logCategoryName(LogCategory category) {
    switch (category) {
        case LogCategory::tools:
            return "Tools";
        case LogCategory::panel:
            return "Panel";
        case LogCategory::hotKey:
            return "HotKey";
        case LogCategory::loginItem:
            return "LoginItem";
        case LogCategory::newFile:
            return "NewFile";
        case LogCategory::finderExtension:
            return "FinderExtension";
        case LogCategory::shelf:
            return "Shelf";
        case LogCategory::keepAwake:
            return "KeepAwake";
        case LogCategory::showDesktop:
            return "ShowDesktop";
        case LogCategory::finderKeys:
            return "FinderKeys";
        case LogCategory::handySettings:
            return "HandySettings";
        case LogCategory::lockWhenAway:
            return "LockWhenAway";
        case LogCategory::updater:
            return "Updater";
    }
    // Returned only for a value outside the listed enumerators.
    return "Tools";
}
