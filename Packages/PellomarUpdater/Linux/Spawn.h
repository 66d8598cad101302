#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starting helper programs from an argument list, never through a shell:
// standard input, output and error on /dev/null, no descriptor of ours inherited.
namespace Spawn {
// Starts `argv` (argv[0] a full path) with `environment` (NAME=value items);
// in a session of its own when `detached`. The process id, or -1 with errno set.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool detached);
// Runs `argv` with this process's environment and waits for it; its exit status, or -1.
int run(const std::vector<std::string>& argv);
}  // namespace Spawn
