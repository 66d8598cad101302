#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PellomarUpdater/Core/HttpTransport.h"

// A scripted web server behind the transport port. It plays the transfer the
// way the real transport does: redirects only where the guard allows, the
// announced length checked before any of the body is read, the body counted as
// it arrives. Answers are held until deliver(), as a real transfer completes later.
class FakeHttpTransport final : public HttpTransport {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string location;         // for a 3xx
        std::int64_t announced = -2;  // Content-Length; -2: the body's size, -1: none announced
    };
    std::map<std::string, Answer> server;  // a missing address fails as a connection error
    std::vector<HttpRequest> requests;
    std::vector<std::string> visited;  // every address fetched, redirects included
    int bodiesRead = 0;
    std::size_t pieceSize = 40'000;           // how a download's body arrives
    std::function<void(std::size_t)> during;  // called before each piece of a download, with the bytes sent so far

    void get(const HttpRequest& request, TransferGuard guard, Done done) override {
        requests.push_back(request);
        pending_.push_back(
            [this, url = request.url, guard = std::move(guard), done = std::move(done)] { done(play(url, guard)); });
    }

    std::optional<int> download(const HttpRequest& request, TransferGuard guard, const Sink& sink,
                                std::stop_token stop) override {
        requests.push_back(request);
        std::string url = request.url;
        const auto headers = follow(url, guard);
        if (!headers) return std::nullopt;
        ++bodiesRead;
        const std::string& body = server[url].body;
        for (std::size_t at = 0; at < body.size(); at += pieceSize) {
            if (during) during(at);
            if (stop.stop_requested()) return std::nullopt;
            if (!guard.acceptsReceived(std::min(body.size(), at + pieceSize))) return std::nullopt;
            if (!sink(std::string_view(body).substr(at, pieceSize))) return std::nullopt;
        }
        if (stop.stop_requested()) return std::nullopt;
        return server[url].status;
    }

    // Completes every transfer asked for so far.
    void deliver() {
        auto now = std::move(pending_);
        pending_.clear();
        for (auto& finish : now) finish();
    }

private:
    std::optional<HttpResponse> play(std::string url, const TransferGuard& guard) {
        if (!follow(url, guard)) return std::nullopt;
        const Answer& answer = server[url];
        ++bodiesRead;
        if (!guard.acceptsReceived(answer.body.size())) return std::nullopt;
        return HttpResponse{answer.status, answer.body};
    }

    // Follows the redirects the guard allows to the final answer, leaving its
    // address in `url`; none when there is none or its announced length is refused.
    std::optional<int> follow(std::string& url, const TransferGuard& guard) {
        for (int hop = 0; hop <= 10; ++hop) {
            visited.push_back(url);
            const auto found = server.find(url);
            if (found == server.end()) return std::nullopt;
            const Answer& answer = found->second;
            if (answer.status / 100 == 3 && !answer.location.empty() && guard.followsRedirect(answer.location)) {
                url = answer.location;
                continue;
            }
            const std::int64_t announced = answer.announced == -2 ? std::int64_t(answer.body.size()) : answer.announced;
            if (!guard.acceptsAnnouncedLength(announced)) return std::nullopt;
            return answer.status;
        }
        return std::nullopt;
    }

    std::vector<std::function<void()>> pending_;
};
