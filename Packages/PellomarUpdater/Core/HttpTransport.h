#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The rules one guarded transfer obeys: where redirects may lead, and how many
// bytes may arrive. A transport asks it at each redirect, at the first response
// (the announced length; -1 when none is announced) and as the body grows.
class TransferGuard {
public:
    using Allow = std::function<bool(const std::optional<std::string>& url)>;
    TransferGuard(std::size_t maxBytes, Allow allow) : maxBytes_(maxBytes), allow_(std::move(allow)) {}

    std::size_t maxBytes() const { return maxBytes_; }
    bool followsRedirect(const std::optional<std::string>& target) const { return allow_ && allow_(target); }
    bool acceptsAnnouncedLength(std::int64_t length) const { return length < 0 || std::uint64_t(length) <= maxBytes_; }
    bool acceptsReceived(std::size_t bytes) const { return bytes <= maxBytes_; }

private:
    std::size_t maxBytes_;
    Allow allow_;
};

struct HttpRequest {
    std::string url;
    std::string userAgent;
    std::chrono::milliseconds timeout{15'000};  // without any data arriving
    std::chrono::milliseconds wallTime{0};      // for the whole transfer; 0: no bound
    // Fewer than `minimumBytes` arriving within any `stallWindow` ends the
    // transfer (a server trickling bytes); a zero window: no such rule.
    std::chrono::milliseconds stallWindow{0};
    std::size_t minimumBytes = 0;
};

struct HttpResponse {
    int status = 0;  // the final response's HTTP status
    std::string body;
};

// A GET over HTTPS that caches nothing, keeps no cookies or credentials, sends
// none, verifies the server's certificate and follows only the redirects its
// guard allows (a refused redirect's own response becomes the final one). A
// transfer whose announced length or received body exceeds the guard's limit,
// that is redirected more than ten times, or that fails, times out or outlasts
// the request's bounds, ends with none.
class HttpTransport {
public:
    using Done = std::function<void(std::optional<HttpResponse>)>;
    // Takes the next piece of a body; returning false ends the transfer.
    using Sink = std::function<bool(std::string_view piece)>;

    virtual ~HttpTransport() = default;
    // `done` runs once, later, on the thread that called get().
    virtual void get(const HttpRequest& request, TransferGuard guard, Done done) = 0;
    // The final response's body handed to `sink` piece by piece as it
    // arrives, never held whole. Blocks the calling thread (a worker, never
    // the main thread) until the transfer ends; the final status, or none
    // when it failed, was refused, was ended by the sink or `stop` was requested.
    virtual std::optional<int> download(const HttpRequest& request, TransferGuard guard, const Sink& sink,
                                        std::stop_token stop) = 0;
};
