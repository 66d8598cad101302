// The Linux adapters against stand-in services. BlueZ is python3-dbusmock's
// bluez5 template on a private system bus of the test's own; logind
// (sessions with Lock and LockedHint) and the screen saver stand on the test
// desktop's session bus.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "DBusMockTemplate.h"
#include "LockWhenAwayTool/Core/LockWhenAwayServices.h"
#include "LockWhenAwayTool/Linux/BlueZAuthorization.h"
#include "LockWhenAwayTool/Linux/BlueZCentral.h"
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"
#include "LockWhenAwayTool/Testing/LockFakes.h"
#include "LockWhenAwayTool/UI/LockWhenAwayTool.h"
#include "PellomarCore/Linux/SystemBus.h"
#include "PellomarCore/Testing/TestServices.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {
using namespace std::chrono_literals;
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString bluezName = QStringLiteral("org.bluez");

// Waits until every call made on `bus` so far has had its answer handled: the
// bus answers a connection's calls in order, and the answers reach the main
// thread in that order, so once a call made now is answered, so are they.
bool earlierCallsAnswered(const QDBusConnection& bus) {
    // GetId is answered by the bus daemon itself, so this marker call works even when no other
    // service is on the bus.
    const auto call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // The watcher lives on the stack, and its finished signal fires only while qWaitFor runs the
    // event loop.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    // False if no answer came within 10 s.
    return QTest::qWaitFor([&] { return answered; }, 10000);
}

// A system bus of the test's own: a dbus-daemon with a configuration that
// lets everyone in, less what `denied` forbids; stopped with the object.
class PrivateSystemBus {
public:
    // Any failure returns early and leaves bus_ unconnected, which isUp reports; the tests assert
    // isUp before using the bus.
    explicit PrivateSystemBus(const QString& denied = {}) {
        const QString folder = QString::fromStdString(dir_.path().string());
        QFile config(folder + QStringLiteral("/system.conf"));
        if (!config.open(QIODevice::WriteOnly)) return;
        // The daemon listens on a fresh socket in the temporary folder; the default policy allows
        // sending to, owning and eavesdropping on any name, and `denied` is inserted after those
        // allows in the same policy.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>system</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>%2</policy></busconfig>\n")
                         .arg(folder, denied)
                         .toUtf8());
        config.close();
        // --print-address=1 makes the daemon write its address to standard output, read below;
        // --nofork keeps it this child process, so kill ends it.
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted() || !QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000)) return;
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        // name_ is unique to this object, so two private buses in one test keep separate Qt
        // connections.
        bus_ = QDBusConnection::connectToBus(address_, name_);
    }
    // The mocks go first, while their bus still exists; then the connection is removed and the
    // daemon killed and reaped.
    ~PrivateSystemBus() {
        mocks_.clear();
        QDBusConnection::disconnectFromBus(name_);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // Not copyable: the object owns the daemon process and a named connection that its destructor
    // removes.
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool isUp() const { return bus_.isConnected(); }
    QDBusConnection bus() const { return bus_; }
    const QString& address() const { return address_; }

    // Starts BlueZ's stand-in on this bus; true once it answers under its name.
    bool startBlueZ() {
        // `--system` sends dbusmock to the system bus, and DBUS_SYSTEM_BUS_ADDRESS points that at
        // this private daemon.
        auto mock = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock->setProcessEnvironment(environment);
        mock->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("-t"),
                     QStringLiteral("bluez5")});
        // Kept even if it never comes up, so stopBlueZ or the destructor still ends it.
        mocks_.push_back(std::move(mock));
        // Polls for up to 15 s until org.bluez is owned on this bus.
        return QTest::qWaitFor([&] { return bus_.interface()->isServiceRegistered(bluezName).value(); }, 15000);
    }
    // BlueZ stops.
    void stopBlueZ() {
        // Ending the processes releases org.bluez, which the adapters under test see as BlueZ
        // going away.
        for (auto& mock : mocks_) {
            mock->kill();
            mock->waitForFinished();
        }
        mocks_.clear();
    }

private:
    TempDir dir_;
    // Built from this object's address, so no two live instances share it.
    QString name_ = QStringLiteral("private-system-%1").arg(reinterpret_cast<quintptr>(this));
    QProcess daemon_;
    QString address_;
    // An unconnected connection until the constructor connects it.
    QDBusConnection bus_{QString()};
    std::vector<std::unique_ptr<QProcess>> mocks_;
};

// Plays the radio and the user's pairing through the stand-in's own methods.
class BlueZControl {
public:
    // Every call goes synchronously over the given connection.
    explicit BlueZControl(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Adds adapter hci0, whose object path /org/bluez/hci0 the other calls use.
    bool addAdapter() {
        return call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"),
                    {QStringLiteral("hci0"), QStringLiteral("test-computer")});
    }
    // A device comes into range (its first strength, -79, comes with it); gives its object path.
    QString addDevice(const QString& address, const QString& name) {
        auto message = QDBusMessage::createMethodCall(bluezName, QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                                                      QStringLiteral("AddDevice"));
        message << QStringLiteral("hci0") << address << name;
        // Gives an empty string if the call fails, since the reply then carries no arguments.
        return bus_.call(message).arguments().value(0).toString();
    }
    // The user pairs the device; `deviceClass` is what BlueZ then signals.
    bool pair(const QString& address, int deviceClass) {
        return call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("PairDevice"),
                    {QStringLiteral("hci0"), address, deviceClass});
    }
    // Changes properties as bluetoothd does, with PropertiesChanged even for an unchanged value.
    bool update(const QString& path, const QString& interface, const QVariantMap& properties) {
        return call(path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"),
                    {interface, properties});
    }
    bool updateDevice(const QString& path, const QVariantMap& properties) {
        return update(path, QStringLiteral("org.bluez.Device1"), properties);
    }
    bool removeDevice(const QString& path) {
        // Removing the device object from the adapter, as forgetting it in the settings does.
        return call(QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"), QStringLiteral("RemoveDevice"),
                    {QVariant::fromValue(QDBusObjectPath(path))});
    }
    QVariant adapterProperty(const QString& name) {
        auto message = QDBusMessage::createMethodCall(bluezName, QStringLiteral("/org/bluez/hci0"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << QStringLiteral("org.bluez.Adapter1") << name;
        // Properties.Get wraps the value in a variant; this unwraps it, giving an invalid QVariant
        // when the call failed.
        return bus_.call(message).arguments().value(0).value<QDBusVariant>().variant();
    }
    // How often the adapter was asked to start discovering, from the stand-in's record of calls.
    int discoveryStarts() {
        // GetMethodCalls filtered to StartDiscovery returns each recorded call as a (timestamp,
        // arguments) structure.
        auto message =
            QDBusMessage::createMethodCall(bluezName, QStringLiteral("/org/bluez/hci0"),
                                           QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
        message << QStringLiteral("StartDiscovery");
        const QDBusArgument calls = bus_.call(message).arguments().value(0).value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QVariantList arguments;
            // Each structure is read in full to move on to the next entry, though only the count
            // is used.
            calls.beginStructure();
            calls >> time >> arguments;
            calls.endStructure();
            ++count;
        }
        calls.endArray();
        return count;
    }

private:
    // Synchronous; a reply that is not a normal answer records a test failure naming the method
    // and error without ending the test, and the false result lets the caller assert.
    bool call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(bluezName, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = bus_.call(message);
        if (reply.type() != QDBusMessage::ReplyMessage)
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection bus_;
};

// Records every state report, every advertisement and the latest paired list; the connection
// callbacks do nothing, as these tests never connect.
class RecordingDelegate final : public BleCentralDelegate {
public:
    std::vector<BleState> states;
    std::vector<BleAdvertisement> seen;
    std::vector<PairedDevice> paired;
    void centralStateChanged(BleState state) override { states.push_back(state); }
    void peripheralDiscovered(const BleAdvertisement& ad) override { seen.push_back(ad); }
    void pairedDevicesChanged(const std::vector<PairedDevice>& devices) override { paired = devices; }
    void peripheralConnected(const std::string&) override {}
    void peripheralLost(const std::string&) override {}
    void rssiRead(const std::string&, std::optional<int>) override {}
    bool waitForState(BleState state) {
        // True once the most recent report is `state`, within 10 s; an earlier report of it that
        // was since replaced does not count.
        return QTest::qWaitFor([&] { return !states.empty() && states.back() == state; }, 10000);
    }
    // Counts the advertisements of `id` that carried exactly `rssi`.
    int samples(const std::string& id, int rssi) const {
        return static_cast<int>(
            std::count_if(seen.begin(), seen.end(), [&](const BleAdvertisement& ad) { return ad.id == id && ad.rssi == rssi; }));
    }
};

const QString phoneAddress = QStringLiteral("AA:BB:CC:DD:EE:01");
// The id DeviceIDs::fromAddress makes of phoneAddress: zeros, then the address bytes.
const std::string phoneID = "00000000-0000-0000-0000-AABBCCDDEE01";

// The tool turned on, watching Anna's phone.
void watchAnnasPhone(Defaults& defaults) {
    // Sets the defaults the tool reads when it starts: switched on, plus the watched device's id
    // and display name.
    defaults.set(LockWhenAwayController::isOnKey, true);
    defaults.set(LockWhenAwayController::deviceIDKey, phoneID);
    defaults.set(LockWhenAwayController::deviceNameKey, "Anna's phone");
}

TEST(BlueZCentral, FiltersItsDiscoveryAndHearsAPhoneLyingStill) {
    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    ASSERT_TRUE(system.startBlueZ());
    BlueZControl bluez(system.bus());
    ASSERT_TRUE(bluez.addAdapter());
    RecordingDelegate delegate;
    BlueZCentral central(delegate, system.bus());
    EXPECT_TRUE(delegate.states.empty()) << "reports come through the event loop";
    ASSERT_TRUE(delegate.waitForState(BleState::poweredOn));

    // The test waits for Discovering before reading the filter that startScan set.
    central.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bluez.adapterProperty(QStringLiteral("Discovering")).toBool(); }, 10000));
    const QVariantMap filter = qdbus_cast<QVariantMap>(bluez.adapterProperty(QStringLiteral("DiscoveryFilter")));
    EXPECT_EQ(filter.value(QStringLiteral("Transport")).toString(), "le");
    EXPECT_EQ(filter.value(QStringLiteral("DuplicateData")).toBool(), true);
    EXPECT_EQ(filter.value(QStringLiteral("RSSI")).toInt(), -127) << "a proximity condition every device meets";

    // The name carries markup, checked below to come through unchanged.
    const QString path = bluez.addDevice(phoneAddress, QStringLiteral("Anna's <b>phone</b>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.samples(phoneID, -79) == 1; }, 10000)) << "the first strength";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bluez.updateDevice(path, {{QStringLiteral("RSSI"), QVariant::fromValue<qint16>(-50)}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.samples(phoneID, -50) == 3; }, 10000))
        << "every advertisement, also of an unchanged strength: " << delegate.samples(phoneID, -50);
    EXPECT_EQ(delegate.seen.back().name, "Anna's <b>phone</b>");

    // Stopping the scan clears Discovering.
    central.stopScan();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bluez.adapterProperty(QStringLiteral("Discovering")).toBool(); }, 10000));
}

TEST(BlueZCentral, ListsThePhonesAndWatchesPairedWithThisComputer) {
    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    ASSERT_TRUE(system.startBlueZ());
    BlueZControl bluez(system.bus());
    ASSERT_TRUE(bluez.addAdapter());
    const QString phone = bluez.addDevice(phoneAddress, QStringLiteral("Anna's phone"));
    const QString watch = bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("Anna's watch"));
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:03"), QStringLiteral("Headphones"));
    const QString stranger = bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:04"), QStringLiteral("Bob's phone"));
    // Class and appearance are set before pairing so that each paired device can be classified.
    ASSERT_TRUE(bluez.updateDevice(phone, {{QStringLiteral("Class"), 0x5A020Cu}}));
    ASSERT_TRUE(bluez.updateDevice(watch, {{QStringLiteral("Appearance"), QVariant::fromValue<quint16>(0x00C2)}}));
    ASSERT_TRUE(bluez.updateDevice(stranger, {{QStringLiteral("Class"), 0x5A020Cu}}));  // a phone, not paired
    ASSERT_TRUE(bluez.pair(phoneAddress, 0x5A020C));
    // The watch pairs with class 0, so only its appearance can mark it as a watch.
    ASSERT_TRUE(bluez.pair(QStringLiteral("AA:BB:CC:DD:EE:02"), 0));
    // Headphones are paired but are neither phone nor watch, and the unpaired phone stays out, so
    // only the two devices in `known` are listed.
    ASSERT_TRUE(bluez.pair(QStringLiteral("AA:BB:CC:DD:EE:03"), 0x240404));  // headphones

    RecordingDelegate delegate;
    // The central reads the paired devices by itself once built.
    BlueZCentral central(delegate, system.bus());
    const std::vector<PairedDevice> known{{phoneID, "Anna's phone", PairedDeviceKind::phone},
                                          {"00000000-0000-0000-0000-AABBCCDDEE02", "Anna's watch", PairedDeviceKind::watch}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.paired == known; }, 10000)) << delegate.paired.size();

    // A device paired while the central runs is appended, at index 2.
    ASSERT_TRUE(bluez.pair(QStringLiteral("AA:BB:CC:DD:EE:04"), 0x5A020C));  // paired while we run
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.paired.size() == 3; }, 10000));
    EXPECT_EQ(delegate.paired[2].name, "Bob's phone");
    ASSERT_TRUE(bluez.removeDevice(watch));  // forgotten in the Bluetooth settings
    // Removing the watch drops it, and the later device moves up to index 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.paired.size() == 2; }, 10000));
    EXPECT_EQ(delegate.paired[1].name, "Bob's phone");
}

TEST(BlueZCentral, TellsNoBlueZFromNoAdapterAndFollowsBoth) {
    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    RecordingDelegate delegate;
    BlueZCentral central(delegate, system.bus());
    // Nothing owns org.bluez on this bus yet.
    ASSERT_TRUE(delegate.waitForState(BleState::serviceMissing));
    // The scan asked for while BlueZ is missing is kept and started once an adapter is powered.
    central.startScan();

    ASSERT_TRUE(system.startBlueZ());  // BlueZ starts, without an adapter
    // BlueZ running without an adapter is reported as unsupported, not as missing.
    ASSERT_TRUE(delegate.waitForState(BleState::unsupported));
    BlueZControl bluez(system.bus());
    ASSERT_TRUE(bluez.addAdapter());  // an adapter is plugged in
    ASSERT_TRUE(delegate.waitForState(BleState::poweredOn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bluez.discoveryStarts() == 1; }, 10000)) << "the wanted scan starts";

    // Power is switched through the adapter's Powered property, as bluetoothd would signal it.
    ASSERT_TRUE(bluez.update(QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"),
                             {{QStringLiteral("Powered"), false}}));
    ASSERT_TRUE(delegate.waitForState(BleState::poweredOff));
    ASSERT_TRUE(bluez.update(QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"),
                             {{QStringLiteral("Powered"), true}}));
    ASSERT_TRUE(delegate.waitForState(BleState::poweredOn));
    // The kept scan starts again once power returns, making two StartDiscovery calls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bluez.discoveryStarts() == 2; }, 10000)) << "started again after power";

    system.stopBlueZ();
    EXPECT_TRUE(delegate.waitForState(BleState::serviceMissing));
}

// The tool over the real adapters says what is true, not "not allowed", when
// BlueZ or the adapter is missing.
TEST(LockWhenAwayOnLinux, StatusSaysWhatIsMissing) {
    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    TestServices test;
    ManualMonotonicClock clock{test.clock};
    BlueZCentralFactory bluetooth(system.bus());
    BlueZAuthorization authorization(system.bus());
    // The locker is a fake, so only Bluetooth decides the status here.
    FakeScreenLocker locker;
    LockWhenAwayServices lock{&bluetooth, &locker, &authorization, &clock, nullptr};
    watchAnnasPhone(test.standardDefaults);
    LockWhenAwayTool tool(test.services, lock);
    tool.start();
    auto statusBecomes = [&](const std::string& expected) {
        return QTest::qWaitFor(
            [&] {
                // Authorization is refreshed at each poll, as the status line also depends on it.
                tool.controller().refreshAuthorization();
                return tool.controller().statusLine() == expected;
            },
            10000);
    };
    EXPECT_TRUE(statusBecomes("The Bluetooth service is not running")) << tool.controller().statusLine();
    // With BlueZ not running, nothing refuses, so authorization is allowedAlways.
    EXPECT_EQ(tool.controller().authorization(), BluetoothAuthorization::allowedAlways);
    ASSERT_TRUE(system.startBlueZ());
    EXPECT_TRUE(statusBecomes("This computer has no Bluetooth adapter")) << tool.controller().statusLine();
    ASSERT_TRUE(BlueZControl(system.bus()).addAdapter());
    EXPECT_TRUE(statusBecomes("Waiting until Anna's phone is near")) << tool.controller().statusLine();
    tool.stop();
    // Runs what is still queued on the scheduler after stop(), before the test's objects are
    // destroyed.
    test.scheduler.runPending();
}

// Where no screen locker answers, the status still says what Bluetooth
// lacks: the real adapters with no system bus at all, then with a system bus
// where BlueZ is not running, then running without an adapter, then with one.
TEST(LockWhenAwayOnLinux, WithoutALockerTheStatusStillSaysWhatBluetoothLacks) {
    // No screen saver may own its name on the session bus, so the locker finds none.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")));
    const QString noLocker = QStringLiteral("Cannot lock: no screen locker of this desktop answered");
    // Builds a fresh tool over the given system connection, with a real locker on the session bus,
    // and hands `steps` a waiting function and the tool.
    auto statusOver = [&](QDBusConnection system, auto&& steps) {
        TestServices test;
        ManualMonotonicClock clock{test.clock};
        BlueZCentralFactory bluetooth(system);
        BlueZAuthorization authorization(system);
        LogindScreenLocker locker(system, QDBusConnection::sessionBus());
        LockWhenAwayServices lock{&bluetooth, &locker, &authorization, &clock, nullptr};
        watchAnnasPhone(test.standardDefaults);
        LockWhenAwayTool tool(test.services, lock);
        tool.start();
        steps(
            [&](const QString& expected) {
                return QTest::qWaitFor(
                    [&] {
                        // Each poll advances the manual scheduler by a second, so the tool's timed
                        // work runs while answers from the real buses arrive.
                        test.scheduler.advance(1s);
                        return tool.controller().statusLine() == expected.toStdString();
                    },
                    10000);
            },
            tool);
        tool.stop();
        test.scheduler.runPending();
    };

    // A named connection to a socket that does not exist never connects, standing for a computer
    // with no system bus.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/system_bus_socket"),
                                                         QStringLiteral("no-system-bus"));
    ASSERT_FALSE(none.isConnected());
    statusOver(none, [&](auto statusBecomes, LockWhenAwayTool& tool) {
        EXPECT_TRUE(statusBecomes(noLocker + QStringLiteral(", and the Bluetooth service is not running")))
            << tool.controller().statusLine();
    });
    // Removes the named connection so the name is free again.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-system-bus"));

    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    statusOver(system.bus(), [&](auto statusBecomes, LockWhenAwayTool& tool) {
        EXPECT_TRUE(statusBecomes(noLocker + QStringLiteral(", and the Bluetooth service is not running")))
            << tool.controller().statusLine();
        ASSERT_TRUE(system.startBlueZ());
        EXPECT_TRUE(statusBecomes(noLocker + QStringLiteral(", and this computer has no Bluetooth adapter")))
            << tool.controller().statusLine();
        ASSERT_TRUE(BlueZControl(system.bus()).addAdapter());
        // Once an adapter exists, only the locker's absence is left in the status.
        EXPECT_TRUE(statusBecomes(noLocker)) << tool.controller().statusLine();
    });
}

// The program's own adapters open the system bus late: the tool made and
// started while it is off asks nothing there; turned on with a device, the
// first questions open the bus and still get their answers.
TEST(LockWhenAwayOnLinux, TheSystemBusIsOpenedOnlyOnceTheToolWatches) {
    PrivateSystemBus system;
    ASSERT_TRUE(system.isUp());
    // The program's shared system bus must not be open yet, or the address set below would not
    // reach it.
    ASSERT_FALSE(SystemBus::wasOpened()) << "an earlier test of this program opened the system bus";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());  // before the program first opens it
    TestServices test;
    ManualMonotonicClock clock{test.clock};
    // Default-constructed, unlike the factories above, which were handed a connection.
    BlueZCentralFactory bluetooth;
    BlueZAuthorization authorization(SystemBus::lazy());
    LogindScreenLocker locker(SystemBus::lazy(), ReconnectingBus::session());
    LockWhenAwayServices lock{&bluetooth, &locker, &authorization, &clock, nullptr};
    // isOnKey is not set, so the tool starts switched off.
    test.standardDefaults.set(LockWhenAwayController::deviceIDKey, phoneID);
    test.standardDefaults.set(LockWhenAwayController::deviceNameKey, "Anna's phone");
    LockWhenAwayTool tool(test.services, lock);
    tool.start();
    test.scheduler.advance(2s);
    // Two seconds of scheduler time with the tool off leave the system bus unopened.
    EXPECT_FALSE(SystemBus::wasOpened());

    // Switching on with a device set makes the first calls, which open the bus.
    tool.controller().setOn(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            test.scheduler.advance(1s);
            return tool.controller().scanner().state() == BleState::serviceMissing;  // BlueZ's absence, as the bus told it
        },
        10000));
    // Nor logind nor a screen saver is there: the locker asked and says so, and BlueZ's absence too.
    EXPECT_EQ(tool.controller().statusLine(),
              "Cannot lock: no screen locker of this desktop answered, and the Bluetooth service is not running");
    // Opened only by switching on.
    EXPECT_TRUE(SystemBus::wasOpened());
    tool.stop();
    test.scheduler.runPending();
}

TEST(BlueZAuthorization, NotAllowedOnlyWhenBlueZRefuses) {
    PrivateSystemBus open;
    ASSERT_TRUE(open.isUp());
    // Nothing owns org.bluez on this bus.
    BlueZAuthorization withoutBlueZ(open.bus());
    ASSERT_TRUE(earlierCallsAnswered(open.bus()));  // its question to BlueZ has had its answer
    EXPECT_EQ(withoutBlueZ.current(), BluetoothAuthorization::allowedAlways) << "BlueZ not running refuses nothing";

    // The bus's policy keeps this user from BlueZ, as a missing group membership does.
    PrivateSystemBus closed(QStringLiteral("<deny send_destination=\"org.bluez\"/>"));
    ASSERT_TRUE(closed.isUp());
    // BlueZ runs, but the policy keeps this connection from sending to it.
    ASSERT_TRUE(closed.startBlueZ());
    BlueZAuthorization refused(closed.bus());
    // The refused call gives denied.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.current() == BluetoothAuthorization::denied; }, 10000));
    RecordingDelegate delegate;
    BlueZCentral central(delegate, closed.bus());
    // The central reports the same refusal as unauthorized.
    EXPECT_TRUE(delegate.waitForState(BleState::unauthorized));
    closed.stopBlueZ();
    // Once BlueZ is gone, nothing refuses, and allowedAlways returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.current() == BluetoothAuthorization::allowedAlways; }, 10000));
}

// logind from python3-dbusmock with one session, "c7", of the test's user.
class FakeLogind {
public:
    FakeLogind() {
        up_ = mock_.isUp();
        if (!up_) return;
        auto add = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"));
        // Session c7 on seat0 for uid 1000 and user "tester", marked active.
        add << QStringLiteral("c7") << QStringLiteral("seat0") << 1000u << QStringLiteral("tester") << true;
        up_ = QDBusConnection::sessionBus().call(add).type() == QDBusMessage::ReplyMessage;
    }
    bool isUp() const { return up_; }
    // What the desktop's locker does once the session is locked.
    void setLockedHint(bool locked) {
        // The reply is ignored; tests see its effect through the locker.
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
    // Lock signals received since construction.
    int count = 0;
public Q_SLOTS:
    void lock() { ++count; }
};

TEST(LogindScreenLocker, LocksOurSessionAndFollowsItsLockedHint) {
    FakeLogind logind;
    ASSERT_TRUE(logind.isUp());
    // XDG_SESSION_ID names c7 only for the length of this test.
    const ScopedEnv session("XDG_SESSION_ID", "c7");
    QDBusConnection bus = QDBusConnection::sessionBus();
    LockSignals signals;
    // Subscribed before the locker exists, so no Lock signal can be missed.
    ASSERT_TRUE(bus.connect(login1, QStringLiteral("/org/freedesktop/login1/session/c7"),
                            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), &signals, SLOT(lock())));

    LogindScreenLocker locker(bus, bus);
    // The lock function is found from bus answers, so the test waits up to 5 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return locker.hasLockFunction(); }, 5000));
    EXPECT_EQ(locker.sessionPath(), "/org/freedesktop/login1/session/c7");
    EXPECT_FALSE(locker.isLockedOrAsleep());

    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    EXPECT_FALSE(result) << "the answer comes later, never from inside lock()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(result->ok) << result->error;
    // Locking through logind shows as exactly one Lock signal on session c7.
    EXPECT_TRUE(QTest::qWaitFor([&] { return signals.count == 1; }, 5000));

    // Setting LockedHint as the desktop's locker would is followed by isLockedOrAsleep, both ways.
    logind.setLockedHint(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locker.isLockedOrAsleep(); }, 5000));
    logind.setLockedHint(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !locker.isLockedOrAsleep(); }, 5000));
}

TEST(LogindScreenLocker, WithNothingToLockTheRequestFails) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // logind must be absent on this bus.
    ASSERT_FALSE(bus.interface()->isServiceRegistered(login1).value());
    const ScopedEnv session("XDG_SESSION_ID", "c7");
    LogindScreenLocker locker(bus, bus);
    ASSERT_TRUE(earlierCallsAnswered(bus));  // its search for a session and screen savers has had its answers
    EXPECT_FALSE(locker.hasLockFunction());
    std::optional<ScreenLocker::Result> result;
    locker.lock([&](ScreenLocker::Result r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->ok);
    // The error names both the missing logind session and D-Bus's ServiceUnknown from the failed
    // call.
    EXPECT_NE(result->error.find("no logind session"), std::string::npos) << result->error;
    EXPECT_NE(result->error.find("ServiceUnknown"), std::string::npos) << result->error;
}

// The desktop's screen saver, as KDE and Xfce offer it on the session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Counts the Lock calls that arrive over D-Bus.
    int locks = 0;
public Q_SLOTS:
    void Lock() { ++locks; }
Q_SIGNALS:
    // Emitted by the test to play the screen saver turning on and off.
    void ActiveChanged(bool active);
};

TEST(LogindScreenLocker, WithoutLogindTheScreenSaverLocksAndTellsItsState) {
    const QString address = QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    // A separate named connection to the same session bus owns the screen saver's name and object.
    QDBusConnection saverBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-screensaver"));
    FakeScreenSaver saver;
    // ExportAllSlots makes Lock callable and ExportAllSignals sends ActiveChanged, on the
    // interface named by Q_CLASSINFO.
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
    // With no logind, the locker fell back to the screen saver, which got one Lock.
    EXPECT_EQ(saver.locks, 1);

    // ActiveChanged(true) counts as locked and false as unlocked.
    Q_EMIT saver.ActiveChanged(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return locker.isLockedOrAsleep(); }, 5000));
    Q_EMIT saver.ActiveChanged(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !locker.isLockedOrAsleep(); }, 5000));

    // The name and connection are released so that later tests find no screen saver.
    saverBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
}

}  // namespace

#include "LockLinuxDesktopTests.moc"
