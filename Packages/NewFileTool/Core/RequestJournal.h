#pragma once
#include <optional>
#include <string>

// A note kept with one claimed request while it is carried out, until the
// request leaves the queue (RequestQueue keeps it beside the request file).
// Work that the process may not live to finish notes how far it got; when the
// request is taken again, at the next start, the work reads the note and
// finishes what it began rather than doing it a second time.
class RequestJournal {
public:
    virtual ~RequestJournal() = default;
    // Names the request: the same at every attempt, and no other request's.
    virtual const std::string& requestID() const = 0;
    // What an earlier attempt noted last; none when it noted nothing (or the
    // note cannot be read).
    virtual std::optional<std::string> entry() const = 0;
    // Replaces the note, whole or not at all; false when it could not be written.
    virtual bool note(const std::string& entry) = 0;
    // Removes the note: the next attempt starts afresh.
    virtual void forget() = 0;
};
