// The second process of the queue tests and the stress script (scripts/stress-queue):
//   request-submitter <folder> <count> <date> [<prefix>]
//       submits `count` new-file requests one at a time, as the file-manager
//       extension's process would: request i has the kind "<prefix><i>" (prefix
//       "k" by default) and the time <date> + i / 1000 seconds (since 1 January 2001);
//   request-submitter <folder> --drain-until <file>
//       drains the folder over and over until <file> exists, then once more,
//       printing the kind of every request it kept, one a line;
//   request-submitter <folder> --new-text-files <count> <target> [<seconds ahead>]
//       submits `count` requests for a new text file, each stamped at its
//       submission (plus <seconds ahead>, so that a slow submission of many
//       does not age the first past the queue's limit), request i for the
//       folder <target>/<i modulo 100> (which must exist).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "NewFileTool/Core/RequestQueue.h"
#include "PellomarCore/Core/Clock.h"

namespace {
int drainUntil(const RequestQueue& queue, const char* stopFile) {
    for (bool last = false; !last;) {
        last = ::access(stopFile, F_OK) == 0;
        // "Now" is the far past of every request, so none is dropped for its age.
        for (const auto& r : queue.drain(Clock::TimePoint{}))
            std::printf("%s\n", std::get<FinderRequest::NewFile>(r.action).kindID.c_str());
    }
    return 0;
}

int submitNewTextFiles(const RequestQueue& queue, int count, const std::string& target, std::chrono::seconds ahead) {
    const SystemClock clock;
    for (int i = 0; i < count; ++i) {
        const FinderRequest request{FinderRequest::NewFile{"txt"}, target + "/" + std::to_string(i % 100),
                                    FinderRequest::date(clock.now() + ahead)};
        if (queue.submit(request)) return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[2]) == "--drain-until") return drainUntil(RequestQueue{argv[1]}, argv[3]);
    if ((argc == 5 || argc == 6) && std::string(argv[2]) == "--new-text-files")
        return submitNewTextFiles(RequestQueue{argv[1]}, std::atoi(argv[3]), argv[4],
                                  std::chrono::seconds(argc == 6 ? std::atoi(argv[5]) : 0));
    if (argc != 4 && argc != 5) return 2;
    const RequestQueue queue{argv[1]};
    const int count = std::atoi(argv[2]);
    const double date = std::atof(argv[3]);
    const std::string prefix = argc == 5 ? argv[4] : "k";
    for (int i = 0; i < count; ++i) {
        const FinderRequest request{FinderRequest::NewFile{prefix + std::to_string(i)}, "/tmp",
                                    FinderRequest::Date{date + i / 1000.0}};
        if (queue.submit(request)) return 1;
    }
    return 0;
}
