#pragma once
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QString>
#include <QTest>

// A system service's stand-in from one of python3-dbusmock's templates, on the
// session bus of the test's desktop (which has no system bus): started with
// the object, ended with it. Debian's own python3 has dbusmock, whatever
// python3 comes first on the PATH.
class DBusMockTemplate {
public:
    DBusMockTemplate(const QString& templateName, const QString& busName) {
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                            QStringLiteral("--session"), QStringLiteral("-t"), templateName});
        process_.waitForStarted();
        up_ = QTest::qWaitFor([&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName).value(); },
                              15000);
    }
    ~DBusMockTemplate() {
        process_.kill();
        process_.waitForFinished();
    }
    DBusMockTemplate(const DBusMockTemplate&) = delete;
    DBusMockTemplate& operator=(const DBusMockTemplate&) = delete;

    // The service answers on the bus under its name.
    bool isUp() const { return up_; }

private:
    QProcess process_;
    bool up_ = false;
};
