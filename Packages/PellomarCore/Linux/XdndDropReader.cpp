/*
 * Reads an XDND drop's data on a private X connection. open() creates a hidden input-only window
 * on the screen's root, and read() asks the selection owner to convert XdndSelection, first to a
 * uri-list and then to the first text type it accepts. Each conversion lands in a property on that
 * window, where it is read once with a size cap and then deleted. All conversions in one read
 * share one deadline, and the raw links and text go to DropPayloadReader for checking.
 */
#include "PellomarCore/Linux/XdndDropReader.h"

#include "PellomarCore/Linux/X11Support.h"

#include <poll.h>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdlib>
#include <cstring>

#include "PellomarCore/Ports/DropPayloadReader.h"

namespace {
// 1 KiB per allowed link, e.g. 256 items give 262144 bytes of uri-list.
constexpr std::size_t maxUriListBytes = std::size_t(DropPayloadReader::maxItems) * 1024;
// Four bytes per character, the longest UTF-8 sequence, so maxTextLength characters always fit.
constexpr std::size_t maxTextBytes = std::size_t(DropPayloadReader::maxTextLength) * 4;

// The lines of a text/uri-list: CRLF (or LF) separated, "#" lines are comments.
QList<QUrl> parseUriList(const QByteArray& data, bool complete) {
    QList<QByteArray> lines = data.split('\n');
    // A partial read usually ends mid-line, so the last piece is dropped rather than parsed as a
    // cut URL. On a complete read, a trailing newline leaves an empty last piece, which is skipped
    // below.
    if (!complete && !lines.isEmpty()) lines.removeLast();  // cut off in the middle
    QList<QUrl> urls;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // StrictMode rejects malformed encodings instead of repairing them; invalid lines are
        // skipped silently.
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid()) urls.push_back(url);
    }
    return urls;
}
}  // namespace

std::unique_ptr<XdndDropReader> XdndDropReader::open() {
    int screenNumber = 0;
    auto connection = X11Support::openConnection(&screenNumber);
    if (!connection) return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Steps the roots iterator to the connection's default screen; running out of screens means no
    // window can be made and no reader is returned.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return nullptr;
    // An unmapped input-only window to receive the converted selections.
    const xcb_window_t window = xcb_generate_id(connection.get());
    // An input-only 1x1 window at -1,-1 with value mask 0: it needs no visual or attributes and is
    // never mapped.
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, it.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection.get());
    return std::unique_ptr<XdndDropReader>(new XdndDropReader(std::move(connection), window));
}

XdndDropReader::XdndDropReader(X11Support::Connection connection, xcb_window_t window)
    : connection_(std::move(connection)), window_(window) {}

XdndDropReader::~XdndDropReader() {
    xcb_destroy_window(connection_.get(), window_);
}

// only_if_exists is 0, so the server creates the atom if needed; a failed request yields
// XCB_ATOM_NONE. Each call is a round trip to the server.
xcb_atom_t XdndDropReader::atom(const char* name) {
    auto reply =
        xcb_intern_atom_reply(connection_.get(), xcb_intern_atom(connection_.get(), 0, std::strlen(name), name), nullptr);
    xcb_atom_t result = XCB_ATOM_NONE;
    if (reply) result = reply->atom;
    std::free(reply);
    return result;
}

std::optional<QByteArray> XdndDropReader::convert(const char* target, xcb_timestamp_t time, std::size_t maxBytes, bool& complete,
                                                  Deadline deadline) {
    const xcb_atom_t selection = atom("XdndSelection");
    const xcb_atom_t targetAtom = atom(target);
    const xcb_atom_t property = atom("PELLOMAR_XDND_DATA");
    // The owner answers with a SelectionNotify to window_, whose property is None when it refuses.
    xcb_convert_selection(connection_.get(), window_, selection, targetAtom, property, time);
    xcb_flush(connection_.get());

    // Wait for the source's answer until the read's deadline.
    bool answered = false;
    bool refused = false;
    while (!answered) {
        // Drains every queued event; events other than the matching SelectionNotify are freed and
        // discarded.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == window_ && notify->target == targetAtom) {
                    answered = true;
                    refused = notify->property == XCB_ATOM_NONE;
                }
            }
            std::free(event);
        }
        // A broken connection ends the wait with answered still false, so convert returns nothing.
        if (answered || xcb_connection_has_error(connection_.get())) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Sleeps until the socket has data or the time left runs out, then loops to drain events
        // again.
        pollfd fd{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    if (!answered || refused) return std::nullopt;

    // Bytes rounded up to 32-bit words, the unit get_property counts in: maxBytes 5 asks for 2
    // words.
    const uint32_t words = static_cast<uint32_t>((maxBytes + 3) / 4);
    auto reply = xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr);
    // Deleted right after reading so a later conversion to another target into the same property
    // starts empty.
    xcb_delete_property(connection_.get(), window_, property);
    xcb_flush(connection_.get());
    if (!reply) return std::nullopt;
    std::optional<QByteArray> result;
    // A transfer in increments means more than we would take anyway.
    if (reply->type != atom("INCR") && reply->format == 8) {
        const int length = xcb_get_property_value_length(reply);
        QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply)), length);
        // bytes_after counts what the server left unread. Word rounding can return up to 3 bytes
        // beyond maxBytes; those are cut off below and make the read incomplete.
        complete = reply->bytes_after == 0 && static_cast<std::size_t>(length) <= maxBytes;
        if (static_cast<std::size_t>(bytes.size()) > maxBytes) bytes.truncate(static_cast<int>(maxBytes));
        result = bytes;
    }
    std::free(reply);
    return result;
}

DropPayload XdndDropReader::read(xcb_timestamp_t time) {
    // One deadline for every conversion in this read.
    const Deadline deadline = std::chrono::steady_clock::now() + patience_;
    QList<QUrl> urls;
    bool complete = true;
    if (auto list = convert("text/uri-list", time, maxUriListBytes, complete, deadline)) urls = parseUriList(*list, complete);

    std::optional<QString> text;
    // Tried in this order; the first target the source converts gives the text, and the rest are
    // skipped.
    for (const char* target : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        // Reset for each target, since convert sets it only when it reads 8-bit data.
        complete = true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (auto bytes = convert(target, time, maxTextBytes, complete, deadline)) {
            QString decoded = QString::fromUtf8(*bytes);
            // A cut through a character leaves a replacement mark at the end.
            if (!complete && decoded.endsWith(QChar(QChar::ReplacementCharacter))) decoded.chop(1);
            text = decoded;
            break;
        }
    }
    return DropPayloadReader::read(urls, text);
}
