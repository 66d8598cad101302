#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "PellomarUpdater/Linux/LoadedHttpTransport.h"
#include "PellomarUpdater/Linux/QtHttpTransport.h"

namespace {

// A tiny HTTP/1.1 server on the loopback interface answering by path with raw
// responses, so the transport's own handling of redirects and sizes is seen.
class LoopbackServer {
public:
    std::map<std::string, std::string> answers;   // path -> raw response
    std::map<std::string, std::string> trickled;  // path -> raw response sent one byte every 50 ms
    std::vector<std::string> requests;            // request heads, in order

    LoopbackServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n")) return;
                    requests.push_back(head->toStdString());
                    const QByteArray path = head->split(' ').value(1);
                    if (auto slow = trickled.find(path.toStdString()); slow != trickled.end()) {
                        auto* timer = new QTimer(socket);
                        auto sent = std::make_shared<std::size_t>(0);
                        QObject::connect(timer, &QTimer::timeout, socket, [socket, sent, text = slow->second] {
                            if (*sent < text.size()) socket->write(text.substr((*sent)++, 1).c_str(), 1);
                        });
                        timer->start(50);
                        return;
                    }
                    auto found = answers.find(path.toStdString());
                    socket->write(found != answers.end() ? QByteArray::fromStdString(found->second)
                                                         : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path; }

private:
    QTcpServer server_;
};

std::string ok(const std::string& body, bool announce = true) {
    return "HTTP/1.1 200 OK\r\n" + (announce ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) +
           "Connection: close\r\n\r\n" + body;
}

struct Fixture {
    LoopbackServer server;
    std::unique_ptr<HttpTransport> transport = std::make_unique<QtHttpTransport>();

    // The transfer's outcome: "status body", or "failed".
    std::string fetch(const std::string& path, std::size_t maxBytes = 65'536,
                      std::chrono::milliseconds wallTime = std::chrono::milliseconds(0)) {
        TransferGuard guard(maxBytes, [this](const std::optional<std::string>& url) {
            return url && (*url == server.url("/ok") || *url == server.url("/loop"));
        });
        std::string outcome = "none";
        QEventLoop loop;
        transport->get({server.url(path), "Pellomar Kit Updater", std::chrono::seconds(15), wallTime}, std::move(guard),
                       [&](std::optional<HttpResponse> response) {
                           outcome = response ? std::to_string(response->status) + " " + response->body : "failed";
                           loop.quit();
                       });
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);  // a safety net only: every case ends on its own
        loop.exec();
        return outcome;
    }
};

TEST(QtHttpTransport, AnswersAreTakenWhenWithinTheGuardsRules) {
    Fixture f;
    f.server.answers["/ok"] = ok("hello");
    f.server.answers["/allowed"] = "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n";
    f.server.answers["/refused"] = "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n";
    f.server.answers["/elsewhere"] = ok("foreign");
    f.server.answers["/announced"] = "HTTP/1.1 200 OK\r\nContent-Length: 70000\r\nConnection: close\r\n\r\nabc";
    f.server.answers["/exact"] = ok(std::string(65'536, 'x'), false);
    f.server.answers["/over"] = ok(std::string(65'537, 'x'), false);
    f.server.answers["/gone"] = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone";

    EXPECT_EQ(f.fetch("/ok"), "200 hello");
    EXPECT_NE(f.server.requests.back().find("User-Agent: Pellomar Kit Updater"), std::string::npos);
    EXPECT_EQ(f.fetch("/allowed"), "200 hello");
    EXPECT_EQ(f.fetch("/refused"), "failed");
    for (const auto& request : f.server.requests) EXPECT_EQ(request.find("GET /elsewhere"), std::string::npos) << "not followed";
    EXPECT_EQ(f.fetch("/announced"), "failed");
    EXPECT_EQ(f.fetch("/exact"), "200 " + std::string(65'536, 'x'));
    EXPECT_EQ(f.fetch("/over"), "failed");
    EXPECT_EQ(f.fetch("/gone"), "failed");
}

TEST(QtHttpTransport, ARedirectLoopAndATricklingServerFail) {
    Fixture f;
    f.server.answers["/loop"] = "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n";
    f.server.trickled["/slow"] = ok(std::string(200, 's'));
    EXPECT_EQ(f.fetch("/loop"), "failed");
    EXPECT_LE(std::count_if(f.server.requests.begin(), f.server.requests.end(),
                            [](const std::string& head) { return head.find("GET /loop") == 0; }),
              20)
        << "a loop is not followed for long";
    // Bytes keep arriving, so only the bound on the whole transfer ends it.
    EXPECT_EQ(f.fetch("/slow", 65'536, std::chrono::milliseconds(600)), "failed");
}

TEST(QtHttpTransport, ADownloadArrivesInPiecesOnAWorkerAndCanBeStopped) {
    LoopbackServer server;
    server.answers["/image"] = ok(std::string(3'000'000, 'd'));
    server.trickled["/slow"] = ok(std::string(200, 's'));
    QtHttpTransport transport;
    const TransferGuard guard(4'000'000, nullptr);
    std::string received;
    std::optional<int> status;
    std::optional<int> stopped;
    std::stop_source stop;
    std::atomic<int> finished{0};
    // The server answers on this thread's loop while each download blocks a worker.
    std::thread worker([&] {
        status = transport.download({server.url("/image"), "x"}, guard,
                                    [&](std::string_view piece) {
                                        received += piece;
                                        return true;
                                    },
                                    {});
        finished = 1;
        stopped = transport.download(
            {server.url("/slow"), "x"}, guard, [](std::string_view) { return true; }, stop.get_token());
        finished = 2;
    });
    QEventLoop loop;
    QTimer poll;
    bool stopping = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished == 1 && !stopping) {
            stopping = true;
            QTimer::singleShot(200, [&] { stop.request_stop(); });
        }
        if (finished == 2) loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    loop.exec();
    stop.request_stop();
    worker.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, std::string(3'000'000, 'd'));
    EXPECT_EQ(stopped, std::nullopt);
}

TEST(QtHttpTransport, AConnectionThatCannotBeMadeFails) {
    QtHttpTransport transport;
    std::string outcome;
    QEventLoop loop;
    transport.get({"https://127.0.0.1:1/m.json", "x", std::chrono::seconds(15)}, TransferGuard(10, nullptr),
                  [&](std::optional<HttpResponse> response) {
                      outcome = response ? "answered" : "failed";
                      loop.quit();
                  });
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(outcome, "failed");
}

// The program's transport: the network plug-in beside the program (lib/),
// loaded at the first transfer (here a download on a worker), does the work
// under the same guard; without the plug-in every transfer fails, a check
// later and a download at once.
TEST(LoadedHttpTransport, TransfersGoThroughTheNetworkPluginAndFailWithoutIt) {
    Fixture f;
    f.transport = std::make_unique<LoadedHttpTransport>();
    f.server.answers["/ok"] = ok("hello");
    f.server.answers["/refused"] = "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n";
    std::string received;
    std::optional<int> status;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        status = f.transport->download({f.server.url("/ok"), "x"}, TransferGuard(100, nullptr),
                                       [&](std::string_view piece) {
                                           received += piece;
                                           return true;
                                       },
                                       {});
        finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished) loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, "hello");
    // Made on that worker, it still answers checks on this thread, its transfers' parent here too.
    static std::atomic<int> crossThread{0};
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QLatin1String("different thread"))) ++crossThread;
    });
    EXPECT_EQ(f.fetch("/ok"), "200 hello");
    EXPECT_EQ(f.fetch("/refused"), "failed");
    qInstallMessageHandler(previous);
    EXPECT_EQ(crossThread, 0);

    Plugin::setFolderForTests("/nonexistent");
    Fixture without;
    without.transport = std::make_unique<LoadedHttpTransport>();
    bool returned = false;
    std::string outcome = "none";
    without.transport->get(
        {without.server.url("/ok"), "x"}, TransferGuard(100, nullptr),
        [&](std::optional<HttpResponse> response) { outcome = returned && !response ? "failed later" : "wrong"; });
    returned = true;
    EXPECT_EQ(without.transport->download({without.server.url("/ok"), "x"}, TransferGuard(100, nullptr),
                                          [](std::string_view) { return true; }, {}),
              std::nullopt);
    QTest::qWait(50);
    Plugin::setFolderForTests({});
    EXPECT_EQ(outcome, "failed later");
    EXPECT_TRUE(without.server.requests.empty());
}

}  // namespace
