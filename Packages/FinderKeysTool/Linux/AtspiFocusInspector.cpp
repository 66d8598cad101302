#include "FinderKeysTool/Linux/AtspiFocusInspector.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QUuid>

#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"

namespace {

constexpr int timeoutMs = 100;

// AT-SPI roles (AtspiRole) and states (AtspiStateType) by their stable numbers.
constexpr std::uint32_t roleComboBox = 11;
constexpr std::uint32_t rolePasswordText = 40;
constexpr std::uint32_t roleSpinButton = 52;
constexpr std::uint32_t roleTerminal = 60;
constexpr std::uint32_t roleText = 61;
constexpr std::uint32_t roleEntry = 79;
constexpr std::uint32_t stateEditable = 7;

std::string roleName(std::uint32_t role) {
    switch (role) {
        case roleText:
        case roleEntry:
        case rolePasswordText:
        case roleSpinButton:
        case roleTerminal:
            return "AXTextField";
        case roleComboBox:
            return "AXComboBox";
        default:
            return "AtspiRole" + std::to_string(role);
    }
}

// The front window's kind as the window manager names it: a dialog, or a normal window.
std::optional<std::string> frontWindowSubrole() {
    xcb_connection_t* c = X11Support::connection();
    if (!c) return std::nullopt;
    const auto window = X11Windows::activeWindow(c);
    if (!window) return std::nullopt;
    const auto types = X11Support::property32(c, *window, X11Support::atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const auto states = X11Support::property32(c, *window, X11Support::atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const auto dialog = X11Support::atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    const auto modal = X11Support::atom(c, "_NET_WM_STATE_MODAL");
    for (auto t : types) {
        if (t == dialog) return std::string("AXDialog");
    }
    for (auto s : states) {
        if (s == modal) return std::string("AXDialog");
    }
    return std::string("AXStandardWindow");
}

}  // namespace

AtspiFocusInspector::AtspiFocusInspector()
    : connectionName_(QStringLiteral("pellomar-atspi-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The bus's address is asked once, without waiting, so that no key waits for
// the accessibility bus; focus changes count from its answer on.
void AtspiFocusInspector::prepare() {
    if (asked_) return;
    asked_ = true;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return addressFailed();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!session.callWithCallback(call, this, SLOT(addressArrived(QString)), SLOT(addressFailed()))) addressFailed();
}

void AtspiFocusInspector::addressFailed() {
    if (connected_ || failed_) return;
    failed_ = true;
    availabilityChanged.emit();
}

void AtspiFocusInspector::addressArrived(const QString& address) {
    if (connected_) return;
    if (address.isEmpty()) return addressFailed();
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    if (!bus.isConnected()) return addressFailed();
    connected_ = bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                             this, SLOT(stateChanged(QDBusMessage)));
    // Toolkits that send only the events someone asked for are asked for focus changes.
    QDBusMessage registration =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:state-changed:focused");
    bus.call(registration, QDBus::NoBlock);
    if (!connected_) return addressFailed();
    failed_ = false;
    availabilityChanged.emit();
}

AtspiFocusInspector::~AtspiFocusInspector() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

void AtspiFocusInspector::stateChanged(const QDBusMessage& message) {
    const auto args = message.arguments();
    if (args.size() < 2 || args[0].toString() != QStringLiteral("focused")) return;
    if (args[1].toInt() == 1) {
        focusedBusName_ = message.service();
        focusedPath_ = message.path();
    } else if (message.service() == focusedBusName_ && message.path() == focusedPath_) {
        focusedBusName_.clear();
        focusedPath_.clear();
    }
}

std::optional<QDBusMessage> AtspiFocusInspector::ask(const QDBusMessage& call) {
    QDBusMessage reply = QDBusConnection(connectionName_).call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply;
}

std::optional<std::int32_t> AtspiFocusInspector::processOf(const QString& busName) {
    if (auto known = processes_.find(busName); known != processes_.end()) return known->second;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    call << busName;
    const auto reply = ask(call);
    if (!reply) return std::nullopt;
    const auto pid = static_cast<std::int32_t>(reply->arguments().front().toUInt());
    processes_[busName] = pid;
    return pid;
}

FocusReadings AtspiFocusInspector::read(std::int32_t processIdentifier) {
    FocusReadings readings;
    prepare();
    if (!connected_ || focusedBusName_.isEmpty()) return readings;
    // The focus that was last reported must belong to the program asked about.
    if (processOf(focusedBusName_) != processIdentifier) return readings;
    readings.focusReadable = true;
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    if (const auto role =
            ask(QDBusMessage::createMethodCall(focusedBusName_, focusedPath_, accessible, QStringLiteral("GetRole")))) {
        readings.role = roleName(role->arguments().front().toUInt());
    }
    if (const auto state =
            ask(QDBusMessage::createMethodCall(focusedBusName_, focusedPath_, accessible, QStringLiteral("GetState")))) {
        // Two 32-bit words of state bits.
        const auto words = qdbus_cast<QList<uint>>(state->arguments().front());
        if (!words.isEmpty()) readings.selectedTextRangeSettable = (words.front() >> stateEditable) & 1u;
    }
    readings.windowSubrole = frontWindowSubrole();
    return readings;
}
