#pragma once
#include <optional>
#include <string>
#include "NewFileTool/Core/NewFileError.h"

#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/RequestQueue.h"
#include "PellomarCore/Core/Log.h"

// What the program and its file-manager extension share to talk to each other
// besides the shared defaults: the names of their notifications, the key where
// the extension leaves its last sign of life, the request queue's folder, and the
// two ways to speak: send (queue a request, then wake the program) and ring.
// Both deliverables compile this, so both use the very same names.
namespace RequestChannel {
// Rung by the program to ask whether the extension is alive.
inline const std::string ping = std::string(ProgramIdentity::bundleIdentifier) + ".ping";
// Rung by the extension in answer.
inline const std::string pong = std::string(ProgramIdentity::bundleIdentifier) + ".pong";
// Rung by send after each queued request; the New file tool listens for it.
inline const std::string finderRequest = std::string(ProgramIdentity::bundleIdentifier) + ".finderRequest";
// Shared-defaults key under which the extension stores the time of its latest answer.
inline const std::string lastSeenKey = "finderExtension.lastSeen";

// The folder "FinderRequests" in the application group's shared container; none
// when the container is unavailable. Worked out again at every call.
std::optional<RequestQueue> queue();

// Why a send failed. Without a shared container the New file tool reports it as
// its "could not write" error; otherwise the queue's own error says which step failed.
struct SendError {
    bool noContainer = false;
    std::optional<RequestQueue::SubmitError> submitError;
    std::string description() const;
    // The item whose name kept the request from being written, to name it to the user.
    std::optional<std::string> item() const { return submitError ? submitError->item : std::nullopt; }
    // Without a container the send failed as the module's couldNotWrite; the
    // queue's own failures carry the file system's error instead.
    std::optional<NewFileError> newFileError() const {
        return noContainer ? std::optional<NewFileError>(NewFileError::couldNotWrite) : std::nullopt;
    }
};

// Queues `request` and, once the file exists under its final name, rings
// finderRequest. A failed send rings nothing and logs nothing: the caller logs
// "Could not send request: %s" with the error's description.
std::optional<SendError> send(const FinderRequest& request, CrossProcessNotifier& notifier);

// Posts the notification `name`; whether anyone hears it is not checked.
void ring(const std::string& name, CrossProcessNotifier& notifier);
}  // namespace RequestChannel
