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
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "PellomarCore/Core/Log.h"

namespace {
constexpr std::string_view reopenRequest = "reopen\n";
// The longest request line read; a longer one is not a request.
constexpr std::size_t requestLimit = 64;
// How long a later start tries to reach the instance that holds the lock.
constexpr int handOverWait = 5000;
// A later start writes its request as soon as it is connected: a connection
// that has not brought a whole line in this time is cut off.
constexpr std::chrono::milliseconds clientTimeLimit{2000};
// Connections read at once; the oldest is cut off to make room for a newer one.
constexpr std::size_t clientsAtOnce = 8;
// Connections taken per turn of the event loop, so that a flood of them
// never keeps the loop from the panel and other requests.
constexpr int acceptsPerTurn = 64;
// How long taking connections rests after the process ran out of descriptors.
constexpr std::chrono::milliseconds acceptRest{500};

// The folder `name` in `at` (a folder's descriptor, or AT_FDCWD), as a folder
// of this user's that no one else can enter: made with mode 0700 if absent,
// opened without following a link at its name, and closed to others on what
// was opened, never through the name. None when the name is a link or not a
// folder, or the folder is another user's.
FileSystem::UniqueFd openOwnPrivateFolder(int at, const QByteArray& name) {
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST) return {};
    FileSystem::UniqueFd folder(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::fchmod(folder.get(), 0700) != 0) return {};
    return folder;
}

struct PrivateFolder {
    QString path;
    FileSystem::UniqueFd fd;
};

// The folder of the lock and the socket: "pellomar-kit" in the user's runtime
// folder; when that is unusable (a link, say) or there is no runtime folder,
// in a folder of this user's in the temporary folder, unless another user
// took its name first (anyone can create names there), and then in the
// user's cache folder. Every start of one user in one environment settles on
// the same folder. None when none of them is usable.
std::optional<PrivateFolder> privateFolder() {
    const QString name = QStringLiteral("pellomar-kit");
    // `name` in the folder `base`, opened as `at` (AT_FDCWD: through its path).
    const auto in = [&name](const QString& base, int at) -> std::optional<PrivateFolder> {
        const QString path = base + QLatin1Char('/') + name;
        if (auto fd = openOwnPrivateFolder(at, QFile::encodeName(at == AT_FDCWD ? path : name)))
            return PrivateFolder{path, std::move(fd)};
        return std::nullopt;
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        if (auto folder = in(runtime, AT_FDCWD)) return folder;
    const QString temporary = QDir::tempPath() + QStringLiteral("/pellomar-kit-") + QString::number(::getuid());
    if (const auto base = openOwnPrivateFolder(AT_FDCWD, QFile::encodeName(temporary)))
        if (auto folder = in(temporary, base.get())) return folder;
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/pellomar-kit");
    QDir().mkpath(cache);
    return in(cache, AT_FDCWD);
}

// The lock file `name` in `folder`, opened or made. A link at the name (this
// program never makes one) is replaced by the file: opening through it could
// lead anywhere, and refusing would leave every start without the lock. The
// folder's own lock keeps a start that found the link too from removing the
// file another start has put in its place.
FileSystem::UniqueFd openLockFile(int folder, const QByteArray& name) {
    const auto open = [&] {
        return FileSystem::UniqueFd(::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    };
    FileSystem::UniqueFd lock = open();
    if (lock || errno != ELOOP) return lock;
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        ::unlinkat(folder, name.constData(), 0);
    lock = open();
    ::flock(folder, LOCK_UN);
    return lock;
}

// The socket's address; none when the path does not fit in one.
std::optional<sockaddr_un> addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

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

// One later start's connection: its bytes gathered until a whole line, the
// end of the stream, the limit or the time limit, then closed; its first line
// is the request.
class SingleInstance::Reader final : public QObject {
public:
    using Done = std::function<void(Reader*, std::string_view)>;

    Reader(int fd, QObject* parent, Done done)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), done_(std::move(done)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        timeLimit_.setSingleShot(true);
        timeLimit_.callOnTimeout(this, [this] { finish(); });
        timeLimit_.start(clientTimeLimit);
    }

    // Reads what has arrived; true when that finished the connection.
    bool read() {
        char buffer[requestLimit];
        const ssize_t n = ::recv(fd_.get(), buffer, requestLimit - line_.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
        if (n > 0) line_.append(buffer, std::size_t(n));
        if (n > 0 && line_.find('\n') == std::string::npos && line_.size() < requestLimit) return false;
        finish();
        return true;
    }

    // Closes the connection (once): it is finished with its first line, whatever else it brought.
    void finish() {
        if (!fd_) return;
        notifier_.setEnabled(false);
        timeLimit_.stop();
        fd_.reset();
        deleteLater();
        const std::size_t end = line_.find('\n');
        done_(this, std::string_view(line_).substr(0, end == std::string::npos ? line_.size() : end + 1));
    }

private:
    FileSystem::UniqueFd fd_;
    QSocketNotifier notifier_;
    QTimer timeLimit_;
    std::string line_;
    Done done_;
};

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    incoming_.reset();
    // Removed while the lock is still held, so it never removes a successor's socket.
    if (listener_) ::unlink(listening_.constData());
}

QString SingleInstance::socketPath() const {
    const auto folder = privateFolder();
    return folder ? folder->path + QLatin1Char('/') + name_ : QString();
}

bool SingleInstance::handOverToRunningInstance() {
    const auto folder = privateFolder();
    if (!folder) {
        Log(LogCategory::tools).error("No private runtime folder could be had; running without the single-instance check");
        return false;
    }
    const QString path = folder->path + QLatin1Char('/') + name_;
    const QByteArray nativePath = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = addressOf(nativePath);
    if (!address) {
        Log(LogCategory::tools)
            .error("The socket path %s is too long; running without the single-instance check", nativePath.constData());
        return false;
    }
    // The lock, not the socket, decides: a probe followed by listen leaves a
    // window in which two starts both find nobody and both listen.
    lock_ = openLockFile(folder->fd.get(), QFile::encodeName(name_ + QStringLiteral(".lock")));
    if (!lock_) {
        Log(LogCategory::tools)
            .error("Could not open the single-instance lock beside %s; running without the check", path.toStdString());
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
        Log(LogCategory::tools).error("Another instance holds the lock but could not be reached at %s", path.toStdString());
        return true;
    }
    // This process is the one instance: a socket left by a crashed run (or
    // anything else at its name) is removed, then we listen. The socket is
    // made unreachable to others (0600) before it is bound, on the socket
    // itself, which Linux gives the name it binds; its folder already keeps
    // them out.
    ::unlinkat(folder->fd.get(), QFile::encodeName(name_).constData(), 0);
    FileSystem::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto fail = [&](const char* step) {
        Log(LogCategory::tools).error("Could not %s %s: %s", step, path.toStdString(), std::strerror(errno));
        return false;
    };
    if (!listener) return fail("make a socket for");
    if (::fchmod(listener.get(), 0600) != 0) return fail("restrict");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return fail("bind");
    listening_ = nativePath;
    listener_ = std::move(listener);
    if (::listen(listener_.get(), SOMAXCONN) != 0) return fail("listen on");
    incoming_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, [this] { acceptRequests(); });
    resume_.setSingleShot(true);
    resume_.callOnTimeout(this, [this] { incoming_->setEnabled(true); });
    return false;
}

void SingleInstance::acceptRequests() {
    for (int taken = 0; taken < acceptsPerTurn; ++taken) {
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued, so the notifier would fire again at
                // once and for ever: it rests until a connection ends or a moment has passed.
                incoming_->setEnabled(false);
                resume_.start(acceptRest);
            }
            return;  // none waiting (EAGAIN), or resting
        }
        auto* reader = new Reader(fd, this, [this](Reader* done, std::string_view line) {
            reading_.erase(std::remove(reading_.begin(), reading_.end(), done), reading_.end());
            if (resume_.isActive()) {
                resume_.stop();
                incoming_->setEnabled(true);
            }
            if (line == reopenRequest && onReopen_) onReopen_();
        });
        // A later start has usually written its request by the time it is taken.
        if (reader->read()) continue;
        reading_.push_back(reader);
        if (reading_.size() > clientsAtOnce) reading_.front()->finish();
    }
}
