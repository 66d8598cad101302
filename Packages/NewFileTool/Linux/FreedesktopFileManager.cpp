/*
 * Talks to the desktop file manager over its session-bus interface. showItems fires an
 * asynchronous ShowItems call. frontWindowFolder runs askFrontWindow on the background runner: it
 * reads X properties of the topmost file-manager window, checks that the interface's bus owner is
 * that window's process, and reads its open locations. The result is posted back to the main
 * thread. A shared one-shot state lets the worker's result or a timeout answer, whichever comes
 * first.
 */
#include "NewFileTool/Linux/FreedesktopFileManager.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>

#include "NewFileTool/Linux/QtFileClipboard.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"

FreedesktopFileManager::FreedesktopFileManager(BackgroundRunner& background, ReconnectingBus connection, QObject* parent)
    : QObject(parent), background_(background), connection_(std::move(connection)) {}

void FreedesktopFileManager::showItems(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) return;
    if (!connection_.get().isConnected()) {
        log_.error("Could not show items: no session bus");
        return;
    }
    QStringList uris;
    // Each path becomes a percent-encoded file address, the same form the clipboard uses.
    for (const auto& item : items) uris << QString::fromStdString(QtFileClipboard::uri(item));
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                               QString::fromLatin1(service), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The watcher belongs to this object and deletes itself once the reply or error arrives, so
    // nothing waits on the call.
    auto* watcher = new QDBusPendingCallWatcher(connection_.get().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        if (w->isError()) log_.error("Could not show items: %s", w->error().message().toStdString());
        w->deleteLater();
    });
}

void FreedesktopFileManager::frontWindowFolder(std::function<void(FrontWindowAnswer)> answer) {
    struct State {
        std::atomic<bool> done{false};
        std::function<void(FrontWindowAnswer)> answer;
    };
    // Shared by the timeout and the worker's reply. done.exchange lets the first caller deliver
    // and turns the second into a no-op, so the answer runs at most once.
    auto state = std::make_shared<State>();
    state->answer = std::move(answer);
    // The QPointer lets the queued reply see whether this object still exists. The timeout timer
    // is tied to this object too, so after destruction no answer is delivered at all.
    QPointer<FreedesktopFileManager> self(this);
    auto deliver = [state](FrontWindowAnswer a) {
        if (!state->done.exchange(true)) state->answer(std::move(a));
    };
    // The worker may hang on a stuck X server or bus, or be busy with a move;
    // the answer comes in time regardless.
    QTimer::singleShot(answerTimeoutMs + 500, this, [deliver] { deliver({std::nullopt, std::nullopt}); });
    // Read here, on the calling thread, so the worker gets its own QDBusConnection value and never
    // touches connection_.
    const QDBusConnection connection = connection_.get();
    background_.run([self, deliver, connection] {
        // Each of the two blocking bus calls may take 1000 ms. Together they normally end before
        // the 2500 ms fallback timer.
        auto result = askFrontWindow(connection, answerTimeoutMs / 2);
        // Queued on the application object, so the answer runs on the main thread, not the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, deliver, result] {
                if (self) deliver(result);
            },
            Qt::QueuedConnection);
    });
}

std::optional<std::string> FreedesktopFileManager::localPath(const QString& uri) {
    static const QString prefixes[] = {QStringLiteral("file://localhost/"), QStringLiteral("file:///")};
    for (const auto& prefix : prefixes) {
        if (!uri.startsWith(prefix)) continue;
        const QByteArray encoded = uri.mid(prefix.size() - 1).toLatin1();
        const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
        // A decoded NUL could not pass through a C path, so it is refused, as is an empty path.
        if (bytes.contains('\0') || bytes.isEmpty()) return std::nullopt;
        return bytes.toStdString();
    }
    return std::nullopt;
}

FileManager::FrontWindowAnswer FreedesktopFileManager::askFrontWindow(const QDBusConnection& connection, int timeoutMs) {
    // failed carries neither path nor error, while notAFolder carries only an error value.
    const FrontWindowAnswer failed{std::nullopt, std::nullopt};
    const FrontWindowAnswer notAFolder{std::nullopt, -1728};
    // A connection of this question's own: it is asked on a worker thread.
    const auto display = X11Support::openConnection();
    if (!display) return failed;
    xcb_connection_t* x = display.get();
    // The topmost file-manager window.
    const auto stack = X11Windows::stacking(x);
    std::optional<xcb_window_t> window;
    // The stacking list runs bottom to top, so walking it backwards meets the topmost window
    // first. The loop stops at the first match.
    for (auto it = stack.rbegin(); it != stack.rend() && !window; ++it) {
        if (X11Windows::applicationID(x, *it) == fileManagerID) window = *it;
    }
    // No file-manager window at all is an answer, not a failure: an empty path and no error.
    if (!window) return {std::string(), std::nullopt};
    const auto objectPath = X11Windows::text(x, *window, "_GTK_WINDOW_OBJECT_PATH");
    const auto busName = X11Windows::text(x, *window, "_GTK_UNIQUE_BUS_NAME");
    const auto title = X11Windows::text(x, *window, "_NET_WM_NAME");
    if (!objectPath || !busName || !connection.isConnected()) return failed;

    // The property must come from the very program that owns the window.
    auto ownerCall =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ownerCall << QString::fromLatin1(service);
    const QDBusReply<QString> owner = connection.call(ownerCall, QDBus::Block, timeoutMs);
    // The interface's current owner must be the window's own bus name, so another process holding
    // the service cannot answer for this window.
    if (!owner.isValid() || owner.value().toStdString() != *busName) return failed;

    auto get = QDBusMessage::createMethodCall(owner.value(), QString::fromLatin1(path),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(service) << QStringLiteral("OpenWindowsWithLocations");
    const QDBusMessage reply = connection.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return failed;
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    if (!value.canConvert<QDBusArgument>()) return failed;
    QMap<QString, QStringList> windows;
    const auto argument = value.value<QDBusArgument>();
    // Only a map from object paths to lists of location strings is read.
    if (argument.currentSignature() != QLatin1String("a{sas}")) return failed;
    argument >> windows;
    const QStringList tabs = windows.value(QString::fromStdString(*objectPath));
    // A window missing from the map fails.
    if (tabs.isEmpty()) return failed;
    QString location;
    // A single tab is taken as is, even when it is not a local file; that case then yields
    // notAFolder below.
    if (tabs.size() == 1) {
        location = tabs.front();
    } else {
        // Several tabs: the one the window's title names.
        for (const auto& tab : tabs) {
            const auto local = localPath(tab);
            // Compares the last path component with the title. The loop does not stop, so if two
            // tabs share a name the later one wins. A missing title matches nothing.
            if (local && title && std::filesystem::path(*local).filename().string() == *title) location = tab;
        }
        if (location.isEmpty()) return failed;
    }
    if (const auto local = localPath(location)) return {*local, std::nullopt};
    // A location with no local file path, such as trash or search, is not a folder.
    return notAFolder;
}
