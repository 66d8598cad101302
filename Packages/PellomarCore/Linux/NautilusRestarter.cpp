#include "PellomarCore/Linux/NautilusRestarter.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "PellomarCore/Core/Log.h"

NautilusRestarter::NautilusRestarter(QString program, QObject* parent) : QObject(parent), program_(std::move(program)) {}

void NautilusRestarter::restart(std::function<void(bool restarted)> done) {
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const QString executable = program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (executable.isEmpty()) {
        Log(LogCategory::newFile).error("Cannot restart the file manager: %{public}s is not installed", program_.toStdString());
        QTimer::singleShot(0, this, [finish] { (*finish)(false); });
        return;
    }

    auto* quit = new QProcess(this);
    quit->setProgram(executable);
    quit->setArguments({QStringLiteral("--quit")});
    quit->setStandardInputFile(QProcess::nullDevice());
    quit->setStandardOutputFile(QProcess::nullDevice());
    quit->setStandardErrorFile(QProcess::nullDevice());
    auto settled = std::make_shared<bool>(false);
    auto startAgain = [quit, executable, finish, settled] {
        if (*settled) return;
        *settled = true;
        QProcess again;
        again.setProgram(executable);
        again.setArguments({QStringLiteral("--gapplication-service")});
        again.setStandardInputFile(QProcess::nullDevice());
        again.setStandardOutputFile(QProcess::nullDevice());
        again.setStandardErrorFile(QProcess::nullDevice());
        const bool started = again.startDetached();
        if (!started) Log(LogCategory::newFile).error("Could not start %{public}s again", executable.toStdString());
        quit->deleteLater();
        (*finish)(started);
    };
    connect(quit, &QProcess::finished, this, startAgain);
    connect(quit, &QProcess::errorOccurred, this, [quit, finish, settled, executable](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || *settled) return;
        *settled = true;
        Log(LogCategory::newFile).error("Could not run %{public}s --quit", executable.toStdString());
        quit->deleteLater();
        (*finish)(false);
    });
    // A Nautilus that does not answer the quit request must not hold the restart:
    // our own child is stopped, and the service is started anyway.
    QTimer::singleShot(quitTimeoutMs, quit, [quit] {
        if (quit->state() != QProcess::NotRunning) quit->kill();
    });
    quit->start();
}
