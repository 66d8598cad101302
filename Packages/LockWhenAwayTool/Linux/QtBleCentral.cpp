/*
 * Implements a BLE central on QtBluetooth: an LE discovery agent reports devices,
 * QLowEnergyController objects connect to them, and the Device Information service gives the model
 * number. Each device's latest info is kept by id in known_, because a connection can only be
 * built from a device that discovery has seen. Live controllers are kept by id in connections_ and
 * leave it on disconnect, error or cancel. Every result goes to the delegate through report.
 */
#include "LockWhenAwayTool/Linux/QtBleCentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>

#include "LockWhenAwayTool/Core/DeviceID.h"

namespace {
// Apple's Bluetooth company identifier; advertisement puts it back in front of the payload as the
// two little-endian bytes 0x4C 0x00.
constexpr quint16 appleCompany = 0x004C;

QString key(const std::string& id) {
    return QString::fromStdString(id);
}
}  // namespace

QtBleCentral::QtBleCentral(BleCentralDelegate& delegate, QObject* parent) : QObject(parent), delegate_(delegate) {
    // With no adapter at all nothing is created, so agent_ stays null: scan calls do nothing, and
    // connect reports the device lost.
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        setState(BleState::unsupported);
        return;
    }
    local_ = new QBluetoothLocalDevice(this);
    // Any host mode other than powered off, connectable or discoverable alike, counts as on.
    QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, this, [this](QBluetoothLocalDevice::HostMode mode) {
        setState(mode == QBluetoothLocalDevice::HostPoweredOff ? BleState::poweredOff : BleState::poweredOn);
    });
    if (!local_->isValid()) {
        setState(BleState::unsupported);
        return;
    }
    agent_ = new QBluetoothDeviceDiscoveryAgent(this);
    agent_->setLowEnergyDiscoveryTimeout(0);  // until stopped
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::seen);
    // Updates are reported just like discoveries, so each fresh RSSI reaches the delegate.
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                     [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { seen(info); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                     [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                         switch (error) {
                             case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
                                 setState(BleState::unauthorized);
                                 break;
                             case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
                                 setState(BleState::poweredOff);
                                 break;
                             case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
                             case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
                             case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
                                 setState(BleState::unsupported);
                                 break;
                             // Other errors leave the state as it was.
                             default:
                                 break;
                         }
                     });
    setState(local_->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BleState::poweredOff : BleState::poweredOn);
}

QtBleCentral::~QtBleCentral() {
    if (agent_ && agent_->isActive()) agent_->stop();
    // A QPointer reads as null once Qt has deleted its controller, so only live controllers are
    // disconnected.
    for (const auto& controller : std::as_const(connections_)) {
        if (controller) controller->disconnectFromDevice();
    }
}

void QtBleCentral::report(std::function<void(BleCentralDelegate&)> call) {
    // The call is queued on this object: it runs from the event loop after the current method
    // returns, and it is dropped if the central is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] { call(delegate_); }, Qt::QueuedConnection);
}

void QtBleCentral::setState(BleState state) {
    // The state is reported even when it has not changed.
    state_ = state;
    report([state](BleCentralDelegate& d) { d.centralStateChanged(state); });
}

BleAdvertisement QtBleCentral::advertisement(const QBluetoothDeviceInfo& info) {
    BleAdvertisement ad;
    // An address that DeviceIDs rejects gives an empty id, which seen then drops.
    ad.id = DeviceIDs::fromAddress(info.address().toString().toStdString()).value_or("");
    ad.name = info.name().toStdString();
    ad.rssi = info.rssi();
    if (info.manufacturerIds().contains(appleCompany)) {
        const QByteArray data = info.manufacturerData(appleCompany);
        // Qt hands over the payload without its company identifier; rebuilt, a 3-byte payload
        // becomes 5 bytes, 4C 00 followed by the payload.
        std::vector<std::uint8_t> bytes{0x4C, 0x00};
        bytes.insert(bytes.end(), data.begin(), data.end());
        ad.manufacturerData = std::move(bytes);
    }
    return ad;
}

void QtBleCentral::seen(const QBluetoothDeviceInfo& info) {
    // Classic-only devices are skipped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    BleAdvertisement ad = advertisement(info);
    if (ad.id.empty()) return;
    known_.insert(key(ad.id), info);
    report([ad = std::move(ad)](BleCentralDelegate& d) { d.peripheralDiscovered(ad); });
}

bool QtBleCentral::isScanning() const {
    return agent_ && agent_->isActive();
}

void QtBleCentral::startScan() {
    if (agent_ && !agent_->isActive()) agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleCentral::stopScan() {
    if (agent_ && agent_->isActive()) agent_->stop();
}

void QtBleCentral::connect(const std::string& id) {
    const QString k = key(id);
    // Nothing is done if a live controller exists for the id. An id never seen in discovery cannot
    // be connected, so it is reported lost instead.
    if (connections_.value(k) || !known_.contains(k)) {
        if (!known_.contains(k)) report([id](BleCentralDelegate& d) { d.peripheralLost(id); });
        return;
    }
    // The controller's parent is this central, so it is deleted with the central at the latest.
    QLowEnergyController* controller = QLowEnergyController::createCentral(known_.value(k), this);
    connections_.insert(k, controller);
    QObject::connect(controller, &QLowEnergyController::connected, this,
                     [this, id] { report([id](BleCentralDelegate& d) { d.peripheralConnected(id); }); });
    auto lost = [this, id, k, controller] {
        // A signal from a controller no longer in connections_, because it was cancelled or
        // replaced by a later connect, is ignored. If both disconnected and errorOccurred fire,
        // only the first one reports.
        if (connections_.value(k) != controller) return;
        connections_.remove(k);
        controller->deleteLater();
        report([id](BleCentralDelegate& d) { d.peripheralLost(id); });
    };
    QObject::connect(controller, &QLowEnergyController::disconnected, this, lost);
    QObject::connect(controller, &QLowEnergyController::errorOccurred, this, lost);
    controller->connectToDevice();
}

void QtBleCentral::cancelConnection(const std::string& id) {
    QPointer<QLowEnergyController> controller = connections_.take(key(id));
    if (!controller) return;
    // Its signals to this central are cut first, so a cancel reports no peripheralLost.
    controller->disconnect(this);
    controller->disconnectFromDevice();
    controller->deleteLater();
}

bool QtBleCentral::isConnected(const std::string& id) const {
    const QPointer<QLowEnergyController> controller = connections_.value(key(id));
    // Only states past connecting and short of closing count, such as ConnectedState or
    // DiscoveredState.
    return controller && controller->state() != QLowEnergyController::UnconnectedState &&
           controller->state() != QLowEnergyController::ConnectingState &&
           controller->state() != QLowEnergyController::ClosingState;
}

// Device Information service, then its Model Number String, then its value.
void QtBleCentral::readModelNumber(const std::string& id) {
    QLowEnergyController* controller = connections_.value(key(id));
    // Without a controller the read fails at once, still going through the event loop.
    if (!controller) {
        report([id](BleCentralDelegate& d) { d.modelNumberRead(id, ModelNumberRead{ModelNumberRead::Status::error, {}}); });
        return;
    }
    auto finish = [this, id](ModelNumberRead result) {
        report([id, result](BleCentralDelegate& d) { d.modelNumberRead(id, result); });
    };
    // The handler is attached before discoverServices starts, so the signal cannot be missed.
    QObject::connect(controller, &QLowEnergyController::discoveryFinished, this, [this, controller, finish] {
        const QBluetoothUuid deviceInformation(QBluetoothUuid::ServiceClassUuid::DeviceInformation);
        // A device without the service gives missing, not error.
        if (!controller->services().contains(deviceInformation)) {
            finish(ModelNumberRead{ModelNumberRead::Status::missing, {}});
            return;
        }
        // The controller owns the service object, which goes away with it.
        QLowEnergyService* service = controller->createServiceObject(deviceInformation, controller);
        if (!service) {
            finish(ModelNumberRead{ModelNumberRead::Status::error, {}});
            return;
        }
        const QBluetoothUuid modelNumber(QBluetoothUuid::CharacteristicType::ModelNumberString);
        QObject::connect(service, &QLowEnergyService::stateChanged, this,
                         [service, modelNumber, finish](QLowEnergyService::ServiceState s) {
                             // The characteristic can only be looked up once the service's details
                             // have been discovered.
                             if (s != QLowEnergyService::RemoteServiceDiscovered) return;
                             const QLowEnergyCharacteristic characteristic = service->characteristic(modelNumber);
                             if (!characteristic.isValid()) {
                                 finish(ModelNumberRead{ModelNumberRead::Status::missing, {}});
                                 return;
                             }
                             service->readCharacteristic(characteristic);
                         });
        QObject::connect(
            service, &QLowEnergyService::characteristicRead, this,
            [finish, modelNumber](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                // Reads of other characteristics are ignored; the value's bytes are passed on
                // unchanged.
                if (c.uuid() != modelNumber) return;
                finish(ModelNumberRead{ModelNumberRead::Status::value, std::vector<std::uint8_t>(value.begin(), value.end())});
            });
        // Any service error ends the read with error.
        QObject::connect(service, &QLowEnergyService::errorOccurred, this, [finish](QLowEnergyService::ServiceError) {
            finish(ModelNumberRead{ModelNumberRead::Status::error, {}});
        });
        service->discoverDetails();
    });
    controller->discoverServices();
}
