/*
 * Finds the request queue in the shared container, describes why a send failed, and queues a
 * request before ringing the program awake.
 */
#include "NewFileTool/Core/RequestChannel.h"

#include "PellomarCore/Core/AppGroup.h"

namespace RequestChannel {

std::optional<RequestQueue> queue() {
    auto container = AppGroup::containerPath();
    if (!container) return std::nullopt;
    return RequestQueue(*container / "FinderRequests");
}

std::string SendError::description() const {
    // A missing container is reported before any queue error; with neither, a generic text is
    // given.
    if (noContainer) return "shared data folder unavailable";
    if (submitError) return submitError->description;
    return "Unknown error";
}

std::optional<SendError> send(const FinderRequest& request, CrossProcessNotifier& notifier) {
    auto q = queue();
    if (!q) return SendError{true, std::nullopt};
    if (auto error = q->submit(request)) return SendError{false, std::move(error)};
    // Rung only once submit has succeeded, so a woken drain already finds the request file
    // written.
    ring(finderRequest, notifier);
    return std::nullopt;
}

void ring(const std::string& name, CrossProcessNotifier& notifier) {
    notifier.post(name);
}

}  // namespace RequestChannel
