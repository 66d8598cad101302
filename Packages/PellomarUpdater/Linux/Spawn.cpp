/*
 * Both entry points go through spawn(), which starts argv[0] with posix_spawn, with input, output
 * and error opened on /dev/null, an empty signal mask and default signal handlers, and in a
 * session of its own when detached. start() passes the given environment and returns at once;
 * run() passes this process's environment and waits for the child to exit. The pointer arrays
 * point into the callers' vectors, which must live until the spawn call returns.
 */
#include "PellomarUpdater/Linux/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {
std::vector<char*> pointers(const std::vector<std::string>& items) {
    std::vector<char*> list;
    // posix_spawn takes char* const*, hence the const_cast; the final null marks the end of the
    // list.
    for (const auto& item : items) list.push_back(const_cast<char*>(item.c_str()));
    list.push_back(nullptr);
    return list;
}

pid_t spawn(const std::vector<std::string>& argv, char* const* environment, bool detached) {
    if (argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Descriptors are opened close-on-exec throughout the program; the signal mask and handlers start clean.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Every signal goes back to its default action in the child, so signals this process ignores
    // stay unignored there.
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    auto args = pointers(argv);
    // posix_spawn returns its error number instead of setting errno, so it is copied to errno
    // below.
    const int error = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attributes, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}
}  // namespace

pid_t Spawn::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool detached) {
    auto env = pointers(environment);
    return spawn(argv, env.data(), detached);
}

int Spawn::run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, environ, false);
    if (pid < 0) return -1;
    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error gives -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gives -1 too, so only a normal exit yields a status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
