// The download's cost: the SHA-256 of a 200 MB file (compare with
// `openssl speed -evp sha256`, as scripts/bench-digest does), and a 200 MB
// download through the real transport from a loopback server into its file,
// with the resident memory it takes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <fstream>
#include <thread>

#include "PellomarUpdater/Core/DownloadFile.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Linux/QtHttpTransport.h"
#include "TempDir.h"

namespace {
constexpr std::size_t size = 200 * 1000 * 1000;

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void Sha256Of200MB(benchmark::State& state) {
    TempDir dir;
    {
        std::ofstream out(dir / "image", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (std::size_t written = 0; written < size; written += block.size())
            out.write(block.data(), std::streamsize(std::min(block.size(), size - written)));
    }
    for (auto _ : state) benchmark::DoNotOptimize(FileDigest::sha256(dir / "image"));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(Sha256Of200MB)->Unit(benchmark::kMillisecond)->MinTime(3);

// Serves `size` bytes over plain HTTP on a thread of its own.
class BulkServer {
public:
    BulkServer() {
        thread_ = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost);
            port_ = server.serverPort();
            ready_ = true;
            while (!stop_) {
                if (!server.waitForNewConnection(100)) continue;
                QTcpSocket* socket = server.nextPendingConnection();
                socket->waitForReadyRead(5000);
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qulonglong(size)) +
                              "\r\nConnection: close\r\n\r\n");
                const QByteArray block(1 << 16, 'd');
                for (std::size_t sent = 0; sent < size && socket->state() == QAbstractSocket::ConnectedState;) {
                    const qint64 piece = qint64(std::min<std::size_t>(block.size(), size - sent));
                    socket->write(block.constData(), piece);
                    sent += std::size_t(piece);
                    while (socket->bytesToWrite() > (1 << 20)) socket->waitForBytesWritten(1000);
                }
                while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000)) {
                }
                socket->disconnectFromHost();
                delete socket;
            }
        });
        while (!ready_) std::this_thread::yield();
    }
    ~BulkServer() {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/image"; }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<quint16> port_{0};
};

// The resident memory is read every 10 MB: its growth from the first 10 MB
// to its highest (rss_growth_kb) shows whether it stays flat while the body
// streams through; what the transfer's start costs once (its thread, its
// buffers) is apart (rss_start_kb).
void Download200MBToDisk(benchmark::State& state) {
    BulkServer server;
    QtHttpTransport transport;
    long growth = 0;
    long start = 0;
    for (auto _ : state) {
        TempDir dir;
        DownloadFile file(std::int64_t(size) + 1024, std::int64_t(size), nullptr);
        file.create(dir / "update.img");
        const long before = residentKilobytes();
        long base = 0;
        long highest = 0;
        std::uint64_t nextSample = 10'000'000;
        const auto status = transport.download({server.url(), "bench"}, TransferGuard(size + 1024, nullptr),
                                               [&](std::string_view piece) {
                                                   if (file.received() >= nextSample) {
                                                       const long now = residentKilobytes();
                                                       if (!base) base = now;
                                                       highest = std::max(highest, now);
                                                       nextSample += 10'000'000;
                                                   }
                                                   return file.append(piece);
                                               },
                                               {});
        file.finish();
        highest = std::max(highest, residentKilobytes());
        growth = std::max(growth, highest - base);
        start = std::max(start, base - before);
        if (status != 200 || file.received() != size) state.SkipWithError("the download did not complete");
    }
    state.counters["rss_growth_kb"] = double(growth);
    state.counters["rss_start_kb"] = double(start);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(Download200MBToDisk)->Unit(benchmark::kMillisecond)->Iterations(2);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
