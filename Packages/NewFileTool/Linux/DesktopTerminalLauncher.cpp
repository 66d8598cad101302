#include "NewFileTool/Linux/DesktopTerminalLauncher.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

extern char** environ;

DesktopTerminalLauncher::DesktopTerminalLauncher(std::vector<std::string> candidates, bool askDesktop)
    : candidates_(std::move(candidates)), askDesktop_(askDesktop) {}

DesktopTerminalLauncher::~DesktopTerminalLauncher() = default;

std::vector<std::string> DesktopTerminalLauncher::defaultCandidates() {
    return {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"};
}

namespace {
std::string found(const std::string& name) {
    if (name.empty()) return {};
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

// GNOME's choice of terminal, when its settings name one.
std::string desktopChoice() {
    QProcess gsettings;
    gsettings.start(
        QStringLiteral("gsettings"),
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.default-applications.terminal"), QStringLiteral("exec")});
    if (!gsettings.waitForFinished(1000) || gsettings.exitCode() != 0) {
        gsettings.kill();
        gsettings.waitForFinished(100);
        return {};
    }
    QString value = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'')) value = value.mid(1, value.size() - 2);
    // Only a plain program name; anything with spaces or options is not used.
    if (value.isEmpty() || value.contains(u' ') || value.startsWith(u'-')) return {};
    return value.toStdString();
}
}  // namespace

std::string DesktopTerminalLauncher::program() const {
    if (askDesktop_) {
        if (auto chosen = found(desktopChoice()); !chosen.empty()) return chosen;
    }
    for (const auto& candidate : candidates_) {
        if (auto path = found(candidate); !path.empty()) return path;
    }
    return {};
}

bool DesktopTerminalLauncher::isAvailable() const {
    return !program().empty();
}

bool DesktopTerminalLauncher::open(const std::filesystem::path& folder) {
    const std::string path = program();
    if (path.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder is the new program's working directory, byte for byte.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char* argv[] = {name.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    reapWhenEnded(pid);
    return true;
}

void DesktopTerminalLauncher::reapWhenEnded(pid_t pid) {
    // The process's descriptor becomes readable when it ends; the main loop
    // then collects its exit status, so it never lingers as a zombie. No
    // thread waits: a terminal may stay open for as long as the program runs.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) {
        log_.error("Cannot watch the terminal's end; it stays a zombie once it ends");
        return;
    }
    auto* watch = new QSocketNotifier(handle, QSocketNotifier::Read, &reapers_);
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, pid] {
        watch->setEnabled(false);
        ::waitpid(pid, nullptr, WNOHANG);
        watch->deleteLater();
    });
    QObject::connect(watch, &QObject::destroyed, [handle] { ::close(handle); });
}
