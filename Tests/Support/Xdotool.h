#pragma once
// Programs a desktop test runs as a user's hands on the real X server:
// xdotool to type, click and ask the window manager, setxkbmap and the like.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// Runs `program` and waits for it; what it printed, trimmed, or none when it
// failed, crashed or had not finished within ten seconds.
inline std::optional<QString> runProgram(const QString& program, const QStringList& arguments) {
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

inline std::optional<QString> xdotool(const QStringList& arguments) {
    return runProgram(QStringLiteral("xdotool"), arguments);
}
