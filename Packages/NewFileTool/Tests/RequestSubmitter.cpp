// Submits `count` new-file requests into a queue folder, one at a time, as the
// file-manager extension's process would. Request i has the kind "k<i>" and the
// time <date> + i / 1000 seconds (seconds since 1 January 2001).
#include <cstdlib>
#include <string>

#include "NewFileTool/Core/RequestQueue.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const RequestQueue queue{argv[1]};
    const int count = std::atoi(argv[2]);
    const double date = std::atof(argv[3]);
    for (int i = 0; i < count; ++i) {
        const FinderRequest request{FinderRequest::NewFile{"k" + std::to_string(i)}, "/tmp",
                                    FinderRequest::Date{date + i / 1000.0}};
        if (queue.submit(request)) return 1;
    }
    return 0;
}
