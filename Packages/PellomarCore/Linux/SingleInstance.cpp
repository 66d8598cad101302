#include "PellomarCore/Linux/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>

#include "PellomarCore/Core/Log.h"

namespace {
constexpr const char* reopenRequest = "reopen\n";
// How long a later start tries to reach the instance that holds the lock.
constexpr int handOverWait = 5000;

// A folder that is ours alone: made here with mode 0700 if absent, and only
// accepted when it is a real folder (not a link) owned by this user that no
// one else can enter.
bool isOwnPrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// The user's runtime folder; without one, a folder of this user's in the
// temporary folder, unless another user took its name first (anyone can
// create names there), and then the user's cache folder.
QString privateFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) {
        base = QDir::tempPath() + QStringLiteral("/pellomar-kit-") + QString::number(::getuid());
        if (!isOwnPrivateFolder(base)) {
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/pellomar-kit");
            QDir().mkpath(base);
        }
    }
    const QString dir = base + QStringLiteral("/pellomar-kit");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}
}  // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}
SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return privateFolder() + QLatin1Char('/') + name_;
}

bool SingleInstance::handOverToRunningInstance() {
    const QString path = socketPath();
    struct stat st {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
        Log(LogCategory::tools)
            .error("Runtime folder %{public}s is not private; running without the single-instance check", folder.constData());
        return false;
    }
    // The lock, not the socket, decides: a probe followed by listen leaves a
    // window in which two starts both find nobody and both listen.
    lock_.reset(
        ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_) {
        Log(LogCategory::tools)
            .error("Could not open the single-instance lock beside %{public}s; running without the check", path.toStdString());
        return false;
    }
    int locked;
    while ((locked = ::flock(lock_.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        lock_.reset();
        // The running instance listens, or is about to: it took the lock first.
        const QDeadlineTimer deadline(handOverWait);
        while (!deadline.hasExpired()) {
            QLocalSocket probe;
            probe.connectToServer(path);
            if (probe.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
                probe.write(reopenRequest);
                probe.waitForBytesWritten(1000);
                probe.disconnectFromServer();
                return true;
            }
            QThread::msleep(20);
        }
        Log(LogCategory::tools)
            .error("Another instance holds the lock but could not be reached at %{public}s", path.toStdString());
        return true;
    }
    // This process is the one instance: a socket left by a crashed run is removed, then we listen.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        Log(LogCategory::tools)
            .error("Could not listen on %{public}s: %{public}s", path.toStdString(), server_->errorString().toStdString());
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                const QByteArray line = socket->readLine(64);
                if (line == reopenRequest && onReopen_) onReopen_();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return false;
}
