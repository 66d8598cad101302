#pragma once
// A D-Bus daemon of the test's own, listening on one socket path, that the
// test kills and starts again at the same address, as when the desktop's
// session bus dies and comes back; and a question to it about a name's owner.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QString>
#include <filesystem>

class BusDaemon {
public:
    explicit BusDaemon(const std::filesystem::path& socket)
        : address_(QStringLiteral("unix:path=") + QString::fromStdString(socket.string())) {}
    ~BusDaemon() { kill(); }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    const QString& address() const { return address_; }
    // Returns once the daemon listens (it prints its address then).
    bool start() {
        process_.setProgram(QStringLiteral("dbus-daemon"));
        process_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                               QStringLiteral("--address=") + address_});
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        return process_.waitForStarted(5000) && process_.waitForReadyRead(5000);
    }
    // SIGKILL: the daemon has no chance to say goodbye, and its socket file stays.
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QString address_;
    QProcess process_;
};

// Asks the bus at `address`, as the file-manager module does, whether anyone owns a name.
class NameAsker {
public:
    explicit NameAsker(const QString& address)
        : name_(QStringLiteral("pellomar-test-asker-%1").arg(++count_)), bus_(QDBusConnection::connectToBus(address, name_)) {}
    ~NameAsker() { QDBusConnection::disconnectFromBus(name_); }
    NameAsker(const NameAsker&) = delete;
    NameAsker& operator=(const NameAsker&) = delete;
    bool hasOwner(const QString& name) const {
        return bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(name).value();
    }

private:
    static inline int count_ = 0;
    QString name_;
    QDBusConnection bus_;
};
