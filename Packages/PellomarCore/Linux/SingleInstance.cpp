#include "PellomarCore/Linux/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "PellomarCore/Core/Log.h"

namespace {
constexpr std::string_view reopenRequest = "reopen\n";
// The longest request line read; a longer one is not a request.
constexpr std::size_t requestLimit = 64;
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

// The socket's address; none when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// One later start's connection: its bytes gathered until a whole line, the
// end of the stream or the limit, then closed; its first line is the request.
class RequestReader final : public QObject {
public:
    RequestReader(int fd, QObject* parent, std::function<void(std::string_view)> done)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), done_(std::move(done)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read() {
        char buffer[requestLimit];
        const ssize_t n = ::recv(fd_.get(), buffer, requestLimit - line_.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n > 0) line_.append(buffer, std::size_t(n));
        const std::size_t end = line_.find('\n');
        if (n > 0 && end == std::string::npos && line_.size() < requestLimit) return;
        // Only once: the connection is finished with its first line, whatever else it brought.
        notifier_.setEnabled(false);
        fd_.reset();
        deleteLater();
        done_(std::string_view(line_).substr(0, end == std::string::npos ? line_.size() : end + 1));
    }

    FileSystem::UniqueFd fd_;
    QSocketNotifier notifier_;
    std::string line_;
    std::function<void(std::string_view)> done_;
};

// Asks the instance listening at `path` to reopen; false when it cannot be reached.
bool sendReopen(const sockaddr_un& address, int waitMs) {
    FileSystem::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    // A connect to a full backlog waits, and so may the write: never past the hand-over's end.
    const timeval wait{.tv_sec = waitMs / 1000, .tv_usec = (waitMs % 1000) * 1000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int connected;
    while ((connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EINTR) {
    }
    if (connected != 0) return false;
    std::string_view rest = reopenRequest;
    while (!rest.empty()) {
        const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // reached, though the request may be lost: the instance runs
        rest.remove_prefix(std::size_t(n));
    }
    return true;
}
}  // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    incoming_.reset();
    // Removed while the lock is still held, so it never removes a successor's socket.
    if (listener_) ::unlink(listening_.constData());
}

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
    const QByteArray nativePath = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = addressOf(nativePath);
    if (!address) {
        Log(LogCategory::tools)
            .error("The socket path %{public}s is too long; running without the single-instance check", nativePath.constData());
        return false;
    }
    // The lock, not the socket, decides: a probe followed by listen leaves a
    // window in which two starts both find nobody and both listen.
    lock_.reset(::open((nativePath + ".lock").constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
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
            if (sendReopen(*address, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) return true;
            QThread::msleep(20);
        }
        Log(LogCategory::tools)
            .error("Another instance holds the lock but could not be reached at %{public}s", path.toStdString());
        return true;
    }
    // This process is the one instance: a socket left by a crashed run is
    // removed, then we listen. The socket is made unreachable to others
    // (0600) before it listens; its folder already keeps them out.
    ::unlink(nativePath.constData());
    FileSystem::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto fail = [&](const char* step) {
        Log(LogCategory::tools)
            .error("Could not %{public}s %{public}s: %{public}s", step, path.toStdString(), std::strerror(errno));
        return false;
    };
    if (!listener) return fail("make a socket for");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return fail("bind");
    listening_ = nativePath;
    listener_ = std::move(listener);
    if (::chmod(nativePath.constData(), 0600) != 0) return fail("restrict");
    if (::listen(listener_.get(), SOMAXCONN) != 0) return fail("listen on");
    incoming_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
    return false;
}

void SingleInstance::acceptRequests() {
    for (;;) {
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting (EAGAIN), or out of descriptors: the notifier fires again
        }
        new RequestReader(fd, this, [this](std::string_view line) {
            if (line == reopenRequest && onReopen_) onReopen_();
        });
    }
}
