/*
 * Asks GNOME's gsettings tool first, and falls back to KDE's kdeglobals file when the tool is
 * missing, fails or hangs.
 */
#include "PellomarCore/Linux/DesktopMotionPreference.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "PellomarCore/Core/FileSystem.h"

bool DesktopMotionPreference::reduceMotion() const {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!gsettings.isEmpty()) {
        QProcess process;
        process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                  QStringLiteral("enable-animations")});
        // Waits two seconds at most; a nonzero exit or a timeout kills the child and moves on to
        // KDE.
        if (process.waitForFinished(2000) && process.exitCode() == 0) return process.readAllStandardOutput().trimmed() == "false";
        process.kill();
        process.waitForFinished(1000);
    }
    const auto kdeglobals = FileSystem::configHome() / "kdeglobals";
    QSettings kde(QString::fromStdString(kdeglobals.string()), QSettings::IniFormat);
    bool ok = false;
    const double factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    // An absent or non-numeric key leaves ok false, so motion is reduced only for an explicit
    // zero.
    return ok && factor == 0.0;
}
