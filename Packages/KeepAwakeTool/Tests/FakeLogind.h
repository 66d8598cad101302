#pragma once
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include "DBusMockTemplate.h"

// logind's stand-in from python3-dbusmock, on the session bus (the test
// desktop has no system bus; the adapter is handed the session bus for both).
class FakeLogind {
public:
    bool isUp() const { return mock_.isUp(); }
    // The inhibitors logind holds now, as "what/mode".
    QStringList inhibitors() const {
        auto call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        QStringList list;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {QStringLiteral("<no answer>")};
        const auto arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            arg.beginStructure();
            arg >> what >> who >> why >> mode >> uid >> pid;
            arg.endStructure();
            list << what + QLatin1Char('/') + mode;
        }
        arg.endArray();
        return list;
    }

private:
    DBusMockTemplate mock_{QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1")};
};
