#pragma once
#include <QByteArray>
#include <chrono>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include "PellomarCore/Core/DropPayload.h"
#include "PellomarCore/Linux/X11Support.h"

// Reads what an XDND drop offers, on an X connection of its own, so that the
// icon decides itself whether it took the drop and says so truly to the
// source. Sizes are capped while reading: a selection larger than the cap is
// read in part (links) or not at all (transfers in increments).
class XdndDropReader {
public:
    // None without an X display.
    static std::unique_ptr<XdndDropReader> open();
    XdndDropReader(const XdndDropReader&) = delete;
    XdndDropReader& operator=(const XdndDropReader&) = delete;
    ~XdndDropReader();

    // The checked contents of the drag whose drop came at `time`: file links,
    // other links and text, as far as the source offers them. The whole read
    // waits for the source at most `patience` in all, since the main thread
    // waits with it: a stalled source costs that once, not once per target.
    DropPayload read(xcb_timestamp_t time);

private:
    XdndDropReader(X11Support::Connection connection, xcb_window_t window);
    using Deadline = std::chrono::steady_clock::time_point;
    // The selection converted to `target`, at most `maxBytes` of it; `complete`
    // tells whether that was all of it. None when the source has not answered by `deadline`.
    std::optional<QByteArray> convert(const char* target, xcb_timestamp_t time, std::size_t maxBytes, bool& complete,
                                      Deadline deadline);
    xcb_atom_t atom(const char* name);

    X11Support::Connection connection_;
    xcb_window_t window_;
    std::chrono::milliseconds patience_{2000};
};
