// The Linux adapters against stand-in services on the test desktop's session
// bus: python3-dbusmock's logind (sessions with Lock and LockedHint) stands in
// for the system bus, and names taken by the test stand for BlueZ.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

#include "DBusMockTemplate.h"
#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"
#include "LockWhenAwayTool/Linux/QtBleCentral.h"

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");

// QtBluetooth talks to the system bus only; here the desktop's session bus
// stands in for it, from before anything in this program opens a bus.
const bool systemBusIsTheSessions = [] { return qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS")); }();

// BlueZ from python3-dbusmock with one adapter, "hci0".
class FakeBlueZ {
public:
    FakeBlueZ() {
        up_ = mock_.isUp();
        if (!up_) return;
        auto add = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                  QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"));
        add << QStringLiteral("hci0") << QStringLiteral("test-computer");
        up_ = QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
    }
    bool isUp() const { return up_; }
    // A device comes into range; then it advertises Apple's data at `rssi`.
    bool advertise(const QString& address, const QString& name, int rssi) {
        auto add = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                  QStringLiteral("org.bluez.Mock"), QStringLiteral("AddDevice"));
        add << QStringLiteral("hci0") << address << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(add);
        if (reply.type() != QDBusMessage::ReplyMessage) return false;
        const QString path = reply.arguments().value(0).toString();
        // a{qv} with a byte array inside is easiest to spell in GVariant text.
        auto gdbus = [&](const QString& method, const QStringList& arguments) {
            return QProcess::execute(QStringLiteral("gdbus"),
                                     QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                                 QStringLiteral("org.bluez"), QStringLiteral("--object-path"), path,
                                                 QStringLiteral("--method"), method} +
                                         arguments) == 0;
        };
        return gdbus(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                     {QStringLiteral("org.bluez.Device1"), QStringLiteral("ManufacturerData"),
                      QStringLiteral("<{uint16 76: <[byte 0x10, 0x05]>}>")}) &&
               gdbus(QStringLiteral("org.freedesktop.DBus.Mock.UpdateProperties"),
                     {QStringLiteral("org.bluez.Device1"), QStringLiteral("{'RSSI': <int16 %1>}").arg(rssi)});
    }

private:
    DBusMockTemplate mock_{QStringLiteral("bluez5"), QStringLiteral("org.bluez")};
    bool up_ = false;
};

class RecordingDelegate final : public BleCentralDelegate {
public:
    std::vector<BleState> states;
    std::vector<BleAdvertisement> seen;
    void centralStateChanged(BleState state) override { states.push_back(state); }
    void peripheralDiscovered(const BleAdvertisement& ad) override { seen.push_back(ad); }
    void peripheralConnected(const std::string&) override {}
    void peripheralLost(const std::string&) override {}
    void modelNumberRead(const std::string&, const ModelNumberRead&) override {}
    void rssiRead(const std::string&, std::optional<int>) override {}
};

TEST(QtBleCentral, ReportsPowerAndAppleAdvertisementsFromBlueZ) {
    ASSERT_TRUE(systemBusIsTheSessions);
    FakeBlueZ bluez;
    ASSERT_TRUE(bluez.isUp());
    RecordingDelegate delegate;
    QtBleCentral central(delegate);
    EXPECT_TRUE(delegate.states.empty()) << "reports come through the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.states.empty(); }, 5000));
    ASSERT_EQ(delegate.states.back(), BleState::poweredOn);

    central.startScan();
    ASSERT_TRUE(bluez.advertise(QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Anna's <b>iPhone</b>"), -50));
    const std::string id = "00000000-0000-0000-0000-AABBCCDDEE01";
    auto strongest = [&]() -> const BleAdvertisement* {
        for (const auto& ad : delegate.seen)
            if (ad.id == id && ad.rssi == -50 && ad.manufacturerData) return &ad;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return strongest() != nullptr; }, 10000)) << delegate.seen.size() << " reports";
    EXPECT_EQ(strongest()->name, "Anna's <b>iPhone</b>");
    EXPECT_EQ(*strongest()->manufacturerData, (std::vector<std::uint8_t>{0x4C, 0x00, 0x10, 0x05}));
    EXPECT_TRUE(central.isScanning());
    central.stopScan();
    EXPECT_FALSE(central.isScanning());
}

// logind from python3-dbusmock with one session, "c7", of the test's user.
class FakeLogind {
public:
    FakeLogind() {
        up_ = mock_.isUp();
        if (!up_) return;
        auto add = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"));
        add << QStringLiteral("c7") << QStringLiteral("seat0") << 1000u << QStringLiteral("tester") << true;
        up_ = QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
    }
    bool isUp() const { return up_; }
    // What the desktop's locker does once the session is locked.
    void setLockedHint(bool locked) {
        auto call =
            QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1/session/c7"),
                                           QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetLockedHint"));
        call << locked;
        QDBusConnection::sessionBus().call(call);
    }

private:
    DBusMockTemplate mock_{QStringLiteral("logind"), login1};
    bool up_ = false;
};

// Counts the Lock signals logind sends to the session's locker.
class LockSignals : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void lock() { ++count; }
};

TEST(LogindScreenLocker, LocksOurSessionAndFollowsItsLockedHint) {
    FakeLogind logind;
    ASSERT_TRUE(logind.isUp());
    qputenv("XDG_SESSION_ID", "c7");
    QDBusConnection bus = QDBusConnection::sessionBus();
    LockSignals signals;
    ASSERT_TRUE(bus.connect(login1, QStringLiteral("/org/freedesktop/login1/session/c7"),
                            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), &signals, SLOT(lock())));

    LogindScreenLocker locker(bus, bus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locker.hasLockFunction(); }, 5000));
    EXPECT_EQ(locker.sessionPath(), "/org/freedesktop/login1/session/c7");
    EXPECT_FALSE(locker.isLockedOrAsleep());

    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    EXPECT_FALSE(result) << "the answer comes later, never from inside lock()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->ok) << result->error;
    EXPECT_TRUE(QTest::qWaitFor([&] { return signals.count == 1; }, 5000));

    logind.setLockedHint(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locker.isLockedOrAsleep(); }, 5000));
    logind.setLockedHint(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !locker.isLockedOrAsleep(); }, 5000));
    qunsetenv("XDG_SESSION_ID");
}

TEST(LogindScreenLocker, WithNothingToLockTheRequestFails) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_FALSE(bus.interface()->isServiceRegistered(login1).value());
    qputenv("XDG_SESSION_ID", "c7");
    LogindScreenLocker locker(bus, bus);
    QTest::qWait(200);
    EXPECT_FALSE(locker.hasLockFunction());
    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->ok);
    EXPECT_NE(result->error.find("no logind session"), std::string::npos) << result->error;
    EXPECT_NE(result->error.find("ServiceUnknown"), std::string::npos) << result->error;
    qunsetenv("XDG_SESSION_ID");
}

// The desktop's screen saver, as KDE and Xfce offer it on the session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int locks = 0;
public Q_SLOTS:
    void Lock() { ++locks; }
Q_SIGNALS:
    void ActiveChanged(bool active);
};

TEST(LogindScreenLocker, WithoutLogindTheScreenSaverLocksAndTellsItsState) {
    const QString address = QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QDBusConnection saverBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-screensaver"));
    FakeScreenSaver saver;
    ASSERT_TRUE(saverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    QDBusConnection bus = QDBusConnection::sessionBus();
    LogindScreenLocker locker(bus, bus);  // no logind on this bus
    ASSERT_TRUE(QTest::qWaitFor([&] { return locker.hasLockFunction(); }, 5000));
    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->ok) << result->error;
    EXPECT_EQ(saver.locks, 1);

    Q_EMIT saver.ActiveChanged(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locker.isLockedOrAsleep(); }, 5000));
    Q_EMIT saver.ActiveChanged(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !locker.isLockedOrAsleep(); }, 5000));

    saverBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
}

TEST(BlueZAuthorization, AllowedWhileBlueZIsOnTheBus) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    BlueZAuthorization authorization(bus);
    QTest::qWait(100);
    EXPECT_EQ(authorization.current(), BluetoothAuthorization::denied);
    QDBusConnection bluez =
        QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("fake-bluez"));
    ASSERT_TRUE(bluez.registerService(QStringLiteral("org.bluez")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return authorization.current() == BluetoothAuthorization::allowedAlways; }, 5000));
    ASSERT_TRUE(bluez.unregisterService(QStringLiteral("org.bluez")));  // BlueZ stopped
    EXPECT_TRUE(QTest::qWaitFor([&] { return authorization.current() == BluetoothAuthorization::denied; }, 5000));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-bluez"));
}
}  // namespace

#include "LockLinuxDesktopTests.moc"
