#pragma once
#include <QObject>
#include <QString>

#include "PellomarCore/Core/FinderRestarter.h"

// Restarts Nautilus so that it loads its extension modules anew: asks the
// running Nautilus to quit ("nautilus --quit", waited for, at most quitTimeout),
// then starts its service again ("nautilus --gapplication-service", detached).
// Both are plain argument lists; no process is killed by name. Reports failure
// when the program cannot be found or started.
class NautilusRestarter final : public QObject, public FinderRestarter {
    Q_OBJECT
public:
    static constexpr int quitTimeoutMs = 5000;

    // `program`: a name looked up in PATH, or a path (tests pass a stand-in).
    explicit NautilusRestarter(QString program = QStringLiteral("nautilus"), QObject* parent = nullptr);

    void restart(std::function<void(bool restarted)> done) override;

private:
    QString program_;
};
