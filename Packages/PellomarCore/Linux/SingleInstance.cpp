#include "PellomarCore/Linux/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "PellomarCore/Core/Log.h"

namespace {
constexpr const char* reopenRequest = "reopen\n";

QString privateFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty()) base = QDir::tempPath() + QStringLiteral("/pellomar-kit-") + QString::number(::getuid());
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
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            probe.write(reopenRequest);
            probe.waitForBytesWritten(1000);
            probe.disconnectFromServer();
            return true;
        }
    }
    // Nobody answers: a socket left by a crashed run is removed, then we listen.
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
