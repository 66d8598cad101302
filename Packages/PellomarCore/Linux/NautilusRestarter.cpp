/*
 * Restarts Nautilus asynchronously. restart finds the executable, then asks the session bus
 * through isRunning whether Nautilus owns its name. If so it goes through quitThenStart, otherwise
 * straight to start. quitThenStart waits for the --quit child, bounded by a kill timer, and then
 * hands on to start. start spawns a detached --new-window process and reports whether it launched.
 * Early failures are reported through zero-delay timers, so callers get every answer from the
 * event loop.
 */
#include "PellomarCore/Linux/NautilusRestarter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "PellomarCore/Core/Log.h"

NautilusRestarter::NautilusRestarter(QString program, ReconnectingBus bus, QObject* parent)
    : QObject(parent), program_(std::move(program)), bus_(std::move(bus)) {}

void NautilusRestarter::isRunning(std::function<void(bool running)> answer) {
    QDBusConnection& connection = bus_.get();
    if (!connection.isConnected()) {
        // Queued rather than called at once, so the answer always arrives after isRunning has
        // returned.
        QTimer::singleShot(0, this, [answer = std::move(answer)] { answer(false); });
        return;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(applicationName);
    // Parented to this, so a pending watcher goes away with the restarter if no reply ever
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        w->deleteLater();
        answer(reply.isValid() && reply.value());
    });
}

void NautilusRestarter::restart(std::function<void(bool restarted)> done) {
    // Shared so that all the copies captured by later lambdas call one and the same function.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    // A program with a slash is taken as a path; otherwise PATH is searched, and an empty result
    // means not installed.
    const QString executable = program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (executable.isEmpty()) {
        Log(LogCategory::newFile).error("Cannot restart the file manager: %s is not installed", program_.toStdString());
        QTimer::singleShot(0, this, [finish] { (*finish)(false); });
        return;
    }
    // A Nautilus that is not running is only started: asking it to quit would start it first.
    isRunning([this, executable, finish](bool running) {
        if (running)
            quitThenStart(executable, [finish](bool ok) { (*finish)(ok); });
        else
            start(executable, [finish](bool ok) { (*finish)(ok); });
    });
}

void NautilusRestarter::quitThenStart(const QString& executable, std::function<void(bool)> done) {
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto* quit = new QProcess(this);
    quit->setProgram(executable);
    quit->setArguments({QStringLiteral("--quit")});
    quit->setStandardInputFile(QProcess::nullDevice());
    quit->setStandardOutputFile(QProcess::nullDevice());
    quit->setStandardErrorFile(QProcess::nullDevice());
    // The first of finished and errorOccurred settles the restart, and the other then returns.
    // FailedToStart emits no finished, so both paths are needed.
    auto settled = std::make_shared<bool>(false);
    auto startAgain = [this, quit, executable, finish, settled] {
        if (*settled) return;
        *settled = true;
        quit->deleteLater();
        start(executable, *finish);
    };
    // A quit that exits with any code, or is killed by the timer, still leads to a fresh start.
    connect(quit, &QProcess::finished, this, startAgain);
    connect(quit, &QProcess::errorOccurred, this, [quit, finish, settled, executable](QProcess::ProcessError error) {
        // Only a failure to start ends the restart with false; other errors are left to finished.
        if (error != QProcess::FailedToStart || *settled) return;
        *settled = true;
        Log(LogCategory::newFile).error("Could not run %s --quit", executable.toStdString());
        quit->deleteLater();
        (*finish)(false);
    });
    // A Nautilus that does not answer the quit request must not hold the restart:
    // our own child is stopped, and Nautilus is started anyway.
    QTimer::singleShot(quitTimeoutMs, quit, [quit] {
        // Runs only while quit still exists, since it is the timer's context; killing it then
        // leads to finished and so to start.
        if (quit->state() != QProcess::NotRunning) quit->kill();
    });
    quit->start();
}

void NautilusRestarter::start(const QString& executable, const std::function<void(bool)>& done) {
    // With a window Nautilus stays; started as a bare service it quits again
    // after a few idle seconds, before anyone could use it.
    QProcess again;
    again.setProgram(executable);
    again.setArguments({QStringLiteral("--new-window")});
    again.setStandardInputFile(QProcess::nullDevice());
    again.setStandardOutputFile(QProcess::nullDevice());
    again.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so Nautilus outlives this process while the local QProcess object goes out of
    // scope.
    const bool started = again.startDetached();
    if (!started) Log(LogCategory::newFile).error("Could not start %s", executable.toStdString());
    done(started);
}
