#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
};

struct HttpResponse {
    int status = 0;  // the final response's HTTP status
    std::string body;
};

// A GET over HTTPS that caches nothing, keeps no cookies or credentials, sends
// none, verifies the server's certificate and follows only the redirects its
// guard allows (a refused redirect's own response becomes the final one). A
// transfer whose announced length or received body exceeds the guard's limit,
// or that fails or times out, ends with none. `done` runs once, later, on the
// thread that called get().
class HttpTransport {
public:
    using Done = std::function<void(std::optional<HttpResponse>)>;
    virtual ~HttpTransport() = default;
    virtual void get(const HttpRequest& request, TransferGuard guard, Done done) = 0;
};
