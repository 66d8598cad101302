/*
 * Mirrors BlueZ's adapter and device objects on the system bus as a BleCentral. load() reads every
 * object at once; InterfacesAdded, InterfacesRemoved and PropertiesChanged then keep the map
 * current, and the service watcher drops everything when BlueZ leaves and reloads when a new owner
 * appears. Only the first adapter by object path is used, and samples and the paired list leave
 * out devices on any other. Delegate calls are queued through report(). Two counters keep stale
 * async replies out: epoch_ moves on each load or loss of BlueZ, attempt_ on each start or end of
 * discovery.
 */
#include "LockWhenAwayTool/Linux/BlueZCentral.h"

#include <QCollator>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>

#include "LockWhenAwayTool/Core/DeviceID.h"
#include "LockWhenAwayTool/Linux/DBusCall.h"

namespace {
const QString bluez = QStringLiteral("org.bluez");
const QString objectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");
const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString inProgress = QStringLiteral("org.bluez.Error.InProgress");
constexpr int discoveryRetryMs = 5000;

using Interfaces = QMap<QString, QVariantMap>;

// Signal arguments carry the interface map as a QDBusArgument, which is demarshalled here.
Interfaces interfacesOf(const QVariant& value) {
    return qdbus_cast<Interfaces>(value.value<QDBusArgument>());
}
}  // namespace

BlueZCentral::BlueZCentral(BleCentralDelegate& delegate, QDBusConnection system, QObject* parent)
    : QObject(parent), delegate_(delegate), bus_(std::move(system)) {
    // Without a bus there is no watcher and no signal subscription, so the central stays
    // serviceMissing for good.
    if (!bus_.isConnected()) {
        setState(BleState::serviceMissing);
        return;
    }
    watcher_ = new QDBusServiceWatcher(bluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         // When one BlueZ replaces another, both fire: the old state is dropped
                         // first, then everything is loaded again.
                         if (!oldOwner.isEmpty()) serviceGone();
                         if (!newOwner.isEmpty()) load();
                     });
    bus_.connect(bluez, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesAdded"), this,
                 SLOT(interfacesAdded(QDBusMessage)));
    bus_.connect(bluez, QStringLiteral("/"), objectManager, QStringLiteral("InterfacesRemoved"), this,
                 SLOT(interfacesRemoved(QDBusMessage)));
    // Empty path: changes from every BlueZ object arrive, and propertiesChanged() keeps only the
    // adapter in use and known devices.
    bus_.connect(bluez, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    load();
}

BlueZCentral::~BlueZCentral() {
    // BlueZ ends a client's discovery when its connection closes; ours is shared and stays.
    if (discovery_ != Discovery::stopped) bus_.send(adapterCall(QStringLiteral("StopDiscovery")));
}

// LE only; DuplicateData asks for repeated advertisements too, so RSSI keeps arriving; -127 is the
// lowest RSSI threshold, so no device is left out for being weak.
QVariantMap BlueZCentral::discoveryFilter() {
    return QVariantMap{{QStringLiteral("Transport"), QStringLiteral("le")},
                       {QStringLiteral("DuplicateData"), true},
                       {QStringLiteral("RSSI"), QVariant::fromValue<qint16>(-127)}};
}

void BlueZCentral::report(std::function<void(BleCentralDelegate&)> call) {
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] { call(delegate_); }, Qt::QueuedConnection);
}

// Only real changes reach the delegate, so calling it again with the same state is harmless.
void BlueZCentral::setState(BleState state) {
    if (state == state_) return;
    state_ = state;
    report([state](BleCentralDelegate& d) { d.centralStateChanged(state); });
}

QDBusMessage BlueZCentral::adapterCall(const QString& method) const {
    return QDBusMessage::createMethodCall(bluez, adapter_, adapterInterface, method);
}

// Bumping epoch_ makes any earlier GetManagedObjects reply that is still pending be ignored, as
// well as pending retries and stops from before.
void BlueZCentral::load() {
    const int epoch = ++epoch_;
    const auto call =
        QDBusMessage::createMethodCall(bluez, QStringLiteral("/"), objectManager, QStringLiteral("GetManagedObjects"));
    DBusCall::async(bus_, call, this, [this, epoch](const QDBusMessage& reply) {
        if (epoch == epoch_) loaded(reply);
    });
}

// AccessDenied means unauthorized; any other error counts as BlueZ missing.
void BlueZCentral::refused(const QDBusMessage& reply) {
    setState(reply.errorName() == accessDenied ? BleState::unauthorized : BleState::serviceMissing);
}

// An error reply, or a reply with no arguments, is treated as a refusal. Otherwise the adapter,
// discovery and device map are cleared and rebuilt from scratch.
void BlueZCentral::loaded(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        refused(reply);
        return;
    }
    adapter_.clear();
    discoveryEnded();
    devices_.clear();
    QMap<QString, Interfaces> objects;  // sorted by path: hci0 before hci1
    const QDBusArgument all = reply.arguments().at(0).value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
        QDBusObjectPath path;
        Interfaces interfaces;
        all.beginMapEntry();
        all >> path >> interfaces;
        all.endMapEntry();
        objects.insert(path.path(), interfaces);
    }
    all.endMap();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // Only the first adapter is adopted; devices are kept whatever their adapter and filtered
        // when reported.
        if (adapter_.isEmpty() && it->contains(adapterInterface)) adoptAdapter(it.key(), it->value(adapterInterface));
        if (it->contains(deviceInterface)) updateDevice(it.key(), it->value(deviceInterface));
    }
    applyAdapterState();
    reportPaired();
}

// The paired list becomes empty, and the delegate hears of it only if it was not empty already.
void BlueZCentral::serviceGone() {
    ++epoch_;
    adapter_.clear();
    discoveryEnded();
    devices_.clear();
    setState(BleState::serviceMissing);
    reportPaired();
}

// Any discovery belonged to the previous adapter, so it is forgotten here.
void BlueZCentral::adoptAdapter(const QString& path, const QVariantMap& properties) {
    adapter_ = path;
    powered_ = properties.value(QStringLiteral("Powered")).toBool();
    discoveryEnded();
}

void BlueZCentral::applyAdapterState() {
    if (adapter_.isEmpty()) {
        setState(BleState::unsupported);
    } else if (!powered_) {
        discoveryEnded();  // BlueZ ends every discovery when the adapter powers off
        setState(BleState::poweredOff);
    } else {
        setState(BleState::poweredOn);
        if (wanted_) beginDiscovery();
    }
}

// wanted_ is remembered so that applyAdapterState() starts discovery once the adapter reads
// powered on.
void BlueZCentral::startScan() {
    wanted_ = true;
    if (state_ == BleState::poweredOn) beginDiscovery();
}

void BlueZCentral::stopScan() {
    wanted_ = false;
    endDiscovery();
}

// The filter first, then the discovery, over the same connection.
void BlueZCentral::beginDiscovery() {
    // Returns while a start is under way or discovery is running, so repeated calls send nothing
    // more.
    if (discovery_ != Discovery::stopped || adapter_.isEmpty() || !powered_) return;
    discovery_ = Discovery::starting;
    // A discoveryEnded() before the reply bumps attempt_, so this reply is then ignored.
    const int attempt = ++attempt_;
    QDBusMessage filter = adapterCall(QStringLiteral("SetDiscoveryFilter"));
    filter << discoveryFilter();
    DBusCall::async(bus_, filter, this, [this, attempt](const QDBusMessage& reply) {
        if (attempt != attempt_) return;
        // Filter errors other than AccessDenied still go on to StartDiscovery.
        if (reply.errorName() == accessDenied) {
            discovery_ = Discovery::stopped;
            refused(reply);
            return;
        }
        startDiscovery(attempt);
    });
}

void BlueZCentral::startDiscovery(int attempt) {
    // The epoch lets a late StopDiscovery go only to the same BlueZ that started discovery.
    const int epoch = epoch_;
    DBusCall::async(bus_, adapterCall(QStringLiteral("StartDiscovery")), this, [this, attempt, epoch](const QDBusMessage& reply) {
        // InProgress: this connection discovers already (a central before us had not
        // stopped yet), which serves as well, with the filter just set.
        const bool started = reply.type() == QDBusMessage::ReplyMessage || reply.errorName() == inProgress;
        if (attempt != attempt_) {
            // Stopped while starting: stop what did start, on the same BlueZ.
            if (started && epoch == epoch_ && discovery_ == Discovery::stopped) {
                DBusCall::async(bus_, adapterCall(QStringLiteral("StopDiscovery")), this, [](const QDBusMessage&) {});
            }
            return;
        }
        if (started) {
            discovery_ = Discovery::running;
            return;
        }
        discovery_ = Discovery::stopped;
        if (reply.errorName() == accessDenied) {
            refused(reply);
        } else {
            // Other failures are tried again after discoveryRetryMs (5000 ms).
            retryDiscovery();
        }
    });
}

void BlueZCentral::retryDiscovery() {
    const int epoch = epoch_;
    QTimer::singleShot(discoveryRetryMs, this, [this, epoch] {
        // Retries only if BlueZ has not been reloaded or lost meanwhile, a scan is still wanted
        // and the adapter is on.
        if (epoch == epoch_ && wanted_ && state_ == BleState::poweredOn) beginDiscovery();
    });
}

void BlueZCentral::endDiscovery() {
    const bool running = discovery_ == Discovery::running;
    discoveryEnded();
    // A start still waiting for its reply sends nothing here; its reply does the stopping.
    if (running) DBusCall::async(bus_, adapterCall(QStringLiteral("StopDiscovery")), this, [](const QDBusMessage&) {});
}

// Forgets our discovery; a start still under way is stopped when its reply comes.
void BlueZCentral::discoveryEnded() {
    discovery_ = Discovery::stopped;
    ++attempt_;
}

void BlueZCentral::connect(const std::string& id) {
    // Nothing is connected: every request is answered, through the queue, with peripheralLost for
    // that id.
    report([id](BleCentralDelegate& d) { d.peripheralLost(id); });
}

void BlueZCentral::interfacesAdded(const QDBusMessage& message) {
    if (message.arguments().size() < 2) return;
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    const Interfaces interfaces = interfacesOf(message.arguments().at(1));
    // A new adapter is taken only when none is in use.
    if (interfaces.contains(adapterInterface) && adapter_.isEmpty()) {
        adoptAdapter(path, interfaces.value(adapterInterface));
        applyAdapterState();
    }
    if (interfaces.contains(deviceInterface)) {
        const QVariantMap properties = interfaces.value(deviceInterface);
        updateDevice(path, properties);
        // A device that appears with an RSSI counts as a sample at once.
        if (properties.contains(QStringLiteral("RSSI"))) reportSample(path, properties.value(QStringLiteral("RSSI")).toInt());
        reportPaired();
    }
}

void BlueZCentral::interfacesRemoved(const QDBusMessage& message) {
    if (message.arguments().size() < 2) return;
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    const QStringList interfaces = message.arguments().at(1).toStringList();
    if (interfaces.contains(deviceInterface)) devices_.remove(path);
    // The state reads unsupported until the reload finds another adapter, if there is one.
    if (interfaces.contains(adapterInterface) && path == adapter_) {
        adapter_.clear();
        discoveryEnded();
        applyAdapterState();
        load();  // another adapter may be there
    }
    reportPaired();
}

void BlueZCentral::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&,
                                     const QDBusMessage& message) {
    const QString path = message.path();
    if (interface == adapterInterface && path == adapter_ && changed.contains(QStringLiteral("Powered"))) {
        powered_ = changed.value(QStringLiteral("Powered")).toBool();
        applyAdapterState();
        return;
    }
    // Unknown device paths are skipped, so partial property sets never create entries.
    if (interface != deviceInterface || !devices_.contains(path)) return;
    updateDevice(path, changed);
    if (changed.contains(QStringLiteral("RSSI"))) reportSample(path, changed.value(QStringLiteral("RSSI")).toInt());
    reportPaired();
}

// Only the keys present overwrite, so a PropertiesChanged that carries just RSSI keeps the name,
// address and paired flag.
void BlueZCentral::updateDevice(const QString& path, const QVariantMap& properties) {
    Device& device = devices_[path];
    auto has = [&](const char* key) { return properties.contains(QLatin1String(key)); };
    auto value = [&](const char* key) { return properties.value(QLatin1String(key)); };
    if (has("Adapter")) device.adapter = value("Adapter").value<QDBusObjectPath>().path();
    if (has("Address")) device.address = value("Address").toString();
    if (has("Alias")) device.name = value("Alias").toString();
    if (has("Paired")) device.paired = value("Paired").toBool();
    if (has("Appearance")) device.appearance = static_cast<std::uint16_t>(value("Appearance").toUInt());
    if (has("Class")) device.deviceClass = value("Class").toUInt();
}

void BlueZCentral::reportSample(const QString& path, int rssi) {
    const Device& device = devices_[path];
    // Samples from devices on other adapters, or whose address DeviceIDs cannot read, are dropped.
    if (device.adapter != adapter_) return;
    const auto id = DeviceIDs::fromAddress(device.address.toStdString());
    if (!id) return;
    BleAdvertisement ad{*id, device.name.toStdString(), rssi};
    report([ad = std::move(ad)](BleCentralDelegate& d) { d.peripheralDiscovered(ad); });
}

// Lists the paired phones and watches on the adapter in use, named by alias or else by address.
// They are sorted case-insensitively with numbers compared as numbers ("Phone 2" before "Phone
// 10"), with ties broken by id. The delegate is told only when the list differs from the last one
// sent.
void BlueZCentral::reportPaired() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QString, PairedDevice>> found;
    for (const Device& device : std::as_const(devices_)) {
        if (!device.paired || device.adapter != adapter_) continue;
        const auto kind = PairedDeviceKinds::classify(device.appearance, device.deviceClass);
        const auto id = DeviceIDs::fromAddress(device.address.toStdString());
        if (!kind || !id) continue;
        const QString name = device.name.isEmpty() ? device.address : device.name;
        found.emplace_back(name, PairedDevice{*id, name.toStdString(), *kind});
    }
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second.id < b.second.id;
    });
    std::vector<PairedDevice> paired;
    for (auto& [name, device] : found) paired.push_back(std::move(device));
    if (paired == paired_) return;
    paired_ = paired;
    report([paired = std::move(paired)](BleCentralDelegate& d) { d.pairedDevicesChanged(paired); });
}
