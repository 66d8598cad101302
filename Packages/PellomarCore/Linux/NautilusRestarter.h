#pragma once
#include <QObject>
#include <QString>

#include "PellomarCore/Core/FinderRestarter.h"
#include "PellomarCore/Linux/ReconnectingBus.h"

// Restarts Nautilus so that it loads its extension modules anew: when it is
// running, asks it to quit ("nautilus --quit", waited for, at most
// quitTimeout), then starts it with a window ("nautilus --new-window",
// detached), which keeps it running until the user closes the window. Both are
// plain argument lists; no process is killed by name. Reports failure when the
// program cannot be found or started. Nautilus runs while it owns its
// application name on the session bus.
class NautilusRestarter final : public QObject, public FinderRestarter {
    Q_OBJECT
public:
    static constexpr int quitTimeoutMs = 5000;
    static constexpr const char* applicationName = "org.gnome.Nautilus";

    // `program`: a name looked up in PATH, or a path (tests pass a stand-in).
    explicit NautilusRestarter(QString program = QStringLiteral("nautilus"), ReconnectingBus bus = ReconnectingBus::session(),
                               QObject* parent = nullptr);

    void restart(std::function<void(bool restarted)> done) override;
    void isRunning(std::function<void(bool running)> answer) override;

private:
    void quitThenStart(const QString& executable, std::function<void(bool)> done);
    void start(const QString& executable, const std::function<void(bool)>& done);

    QString program_;
    ReconnectingBus bus_;
};
