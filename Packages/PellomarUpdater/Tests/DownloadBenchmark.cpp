// The download's cost: the SHA-256 of a 200 MB file beside its yardstick (the
// same file read and hashed with OpenSSL's EVP SHA-256 directly, which
// scripts/bench-digest holds it to), over processor time and, taking turns,
// over wall-clock time; EVP SHA-256 over memory, for scale;
// and a 200 MB download through the real transport from a loopback server
// into its file, with the resident memory it takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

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

// The 200 MB file both digests read, written once: both read it from the page cache.
const std::filesystem::path& sampleImage() {
    static const TempDir dir;
    static const std::filesystem::path image = [] {
        std::ofstream out(dir / "image", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (std::size_t written = 0; written < size; written += block.size())
            out.write(block.data(), std::streamsize(std::min(block.size(), size - written)));
        return dir / "image";
    }();
    return image;
}

void Sha256Of200MB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FileDigest::sha256(sampleImage()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(Sha256Of200MB)->Unit(benchmark::kMillisecond)->MinTime(3);

// The yardstick: what reading the file and hashing it costs on this machine at the least, the
// file read in 1 MiB pieces (here 64 KiB to 1 MiB pieces read and hash alike, within 3 %) and
// each piece handed to OpenSSL's EVP SHA-256 as it comes, with nothing else done. A slower
// digest of a file cannot reach its rate.
class Yardstick {
public:
    // Reads `file` and hashes it; answers the bytes read.
    std::size_t readAndHash(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
        std::size_t total = 0;
        for (ssize_t got; (got = ::read(fd, piece_.data(), piece_.size())) > 0; total += std::size_t(got))
            EVP_DigestUpdate(context_.get(), piece_.data(), std::size_t(got));
        ::close(fd);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        benchmark::DoNotOptimize(digest);
        return total;
    }

private:
    std::vector<unsigned char> piece_ = std::vector<unsigned char>(std::size_t(1) << 20);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

void ReadAndEvpSha256Of200MB(benchmark::State& state) {
    Yardstick yardstick;
    for (auto _ : state)
        if (yardstick.readAndHash(sampleImage()) != size) state.SkipWithError("the file was not read whole");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(ReadAndEvpSha256Of200MB)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same two over wall-clock time, which processor time leaves out: a digest
// that waits (for the disk, a lock, a sleep) is slower there only. They take
// turns (digest, yardstick, digest, yardstick, ...), so that other work on the
// machine falls on both alike. Counters: each one's rate over all its turns,
// and the median of the turns' ratios (a digest over the yardstick that
// follows it), which a few turns that others slowed do not move.
void Sha256AndYardstickInTurnsWallClock(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration digestTime{}, yardstickTime{};
    std::vector<double> ratios;
    Yardstick yardstick;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FileDigest::sha256(sampleImage()));
        const auto digested = Clock::now();
        if (yardstick.readAndHash(sampleImage()) != size) state.SkipWithError("the file was not read whole");
        const auto end = Clock::now();
        digestTime += digested - start;
        yardstickTime += end - digested;
        ratios.push_back(std::chrono::duration<double>(end - digested) / std::chrono::duration<double>(digested - start));
    }
    const auto rate = [&](Clock::duration time) {
        return double(state.iterations()) * double(size) / std::chrono::duration<double>(time).count();
    };
    std::sort(ratios.begin(), ratios.end());
    state.counters["digest_wall_bytes_per_second"] = rate(digestTime);
    state.counters["yardstick_wall_bytes_per_second"] = rate(yardstickTime);
    state.counters["wall_ratio_median"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(Sha256AndYardstickInTurnsWallClock)->Unit(benchmark::kMillisecond)->Iterations(9);

// For scale: EVP SHA-256 over 200 MB already in memory (a 1 MiB buffer hashed over and over, as
// `openssl speed -evp sha256 -bytes 1048576` does), no file read.
void EvpSha256Of200MBInMemory(benchmark::State& state) {
    const std::vector<unsigned char> piece(std::size_t(1) << 20, 'x');
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    for (auto _ : state) {
        EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
        for (std::size_t hashed = 0; hashed < size; hashed += piece.size())
            EVP_DigestUpdate(context.get(), piece.data(), std::min(piece.size(), size - hashed));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context.get(), digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(EvpSha256Of200MBInMemory)->Unit(benchmark::kMillisecond)->MinTime(3);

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
