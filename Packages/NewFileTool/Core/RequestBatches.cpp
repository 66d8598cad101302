#include "NewFileTool/Core/RequestBatches.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/NewFileService.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;

namespace {
bool isNewFile(const FinderRequest& request) {
    return std::holds_alternative<FinderRequest::NewFile>(request.action);
}

// Makes the file of a new-file request, on the file maker: the folder is
// checked first, then the grant (`writable` none: every folder may be written),
// then the file is made, once however often the request is taken (none: an
// earlier run made it, and it is no longer there to show).
std::optional<NewFileResult<fs::path>> makeFile(const FinderRequest& request,
                                                const std::optional<std::vector<fs::path>>& writable, const ImageEncoder* encoder,
                                                RequestJournal& journal) {
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return folder.error();
    if (writable && !FolderAccess::isInside(*folder, *writable)) return NewFileError::noAccess;
    return NewFileService::handle(request, encoder, journal);
}
}  // namespace

struct RequestBatches::Batch {
    RequestQueue queue;
    // Set when the batches stop: this one carries out no more requests.
    std::shared_ptr<const std::atomic<bool>> stopped;
    // Shared with the file maker, which reads the new files it makes from
    // here. Each is still queued until it is taken.
    std::shared_ptr<const std::vector<RequestQueue::Pending>> requests;
    std::size_t nextToCarryOut = 0;
    // The first request not handed to the file maker yet; what came of the
    // requests from nextToCarryOut up to there waits in madeFiles, in order
    // (none where another drain took the request first, or nothing is to be shown).
    std::size_t nextToMake = 0;
    std::deque<std::optional<NewFileResult<fs::path>>> madeFiles;
    bool makerAtWork = false;      // a job of the batch is with the file maker
    bool waitingForFiles = false;  // the slices wait for that job's files
    // The requests its reading dropped as left behind, until the owner is told.
    std::size_t leftBehind = 0;
    // How long to wait before the next attempt at the request that could not
    // be carried out yet; zero while none waits.
    std::chrono::milliseconds retryDelay{0};
};

RequestBatches::RequestBatches(Ports ports, Steps steps) : ports_(ports), steps_(std::move(steps)) {}

RequestBatches::~RequestBatches() {
    // Work still with the file maker stops after the request under way.
    stopped_->store(true);
}

void RequestBatches::run() {
    if (running_ || holds_ > 0) {
        if (!std::exchange(askedFor_, true)) askedForAt_ = ports_.clock.now();
        markHeard();
        return;
    }
    // Stopped, the requests stay queued for the next start.
    if (stopped_->load()) return;
    // The requests' ages count from the first time this batch was asked for.
    const auto readAt = std::exchange(askedForAt_, std::nullopt).value_or(ports_.clock.now());
    const auto queue = RequestChannel::queue();
    if (!queue) {
        Log(LogCategory::newFile).error("shared data folder unavailable");
        return;
    }
    running_ = true;
    // The queue's files are read on the file maker too; the batch comes back to the main loop.
    std::weak_ptr<RequestBatches*> weak = self_;
    ports_.fileMaker.run([weak, queue = *queue, stopped = stopped_, readAt, &scheduler = ports_.scheduler] {
        std::size_t leftBehind = 0;
        auto requests = queue.pending(readAt, stopped.get(), &leftBehind);
        if (stopped->load()) return;
        auto batch = std::make_shared<Batch>(Batch{.queue = queue, .stopped = stopped});
        batch->leftBehind = leftBehind;
        batch->requests = std::make_shared<const std::vector<RequestQueue::Pending>>(std::move(requests));
        scheduler.post([weak, batch] {
            if (auto self = weak.lock()) (*self)->carryOutSlice(batch);
        });
    });
}

void RequestBatches::markHeard() {
    // One marking waits on the file maker at a time: it reads what rang before it starts.
    if (*markWaits_ || stopped_->load()) return;
    const auto queue = RequestChannel::queue();
    if (!queue) return;
    *markWaits_ = true;
    ports_.fileMaker.run([queue = *queue, stopped = stopped_, waits = markWaits_, &clock = ports_.clock] {
        *waits = false;
        queue.markRead(clock.now(), stopped.get());
    });
}

void RequestBatches::stop() {
    if (running_ && !stopped_->load()) Log(LogCategory::newFile).info("Stopping; the requests not carried out yet stay queued");
    stopped_->store(true);
    retry_.reset();
}

void RequestBatches::start() {
    if (!stopped_->load()) return;
    retry_.reset();
    // The batch cut short ends where it is; its work still handed back finds
    // its own flag set and does nothing.
    stopped_ = std::make_shared<std::atomic<bool>>(false);
    running_ = false;
    askedFor_ = false;
    askedForAt_.reset();
}

void RequestBatches::hold() {
    ++holds_;
}

void RequestBatches::release() {
    --holds_;
    runAskedForIfIdle();
}

void RequestBatches::carryOutSlice(const std::shared_ptr<Batch>& batch) {
    const auto start = ports_.clock.now();
    const auto& requests = *batch->requests;
    if (batch->stopped->load()) return;
    if (const auto dropped = std::exchange(batch->leftBehind, 0); dropped > 0 && steps_.leftBehind) steps_.leftBehind(dropped);
    while (batch->nextToCarryOut < requests.size()) {
        // Stopped: the requests from here on stay queued.
        if (batch->stopped->load()) return;
        const RequestQueue::Pending& pending = requests[batch->nextToCarryOut];
        if (isNewFile(pending.request)) {
            if (batch->madeFiles.empty()) {
                // Its file is made on the file maker; the batch goes on when it is back.
                if (!batch->makerAtWork) {
                    batch->nextToMake = batch->nextToCarryOut;
                    makeNextFiles(batch);
                }
                batch->waitingForFiles = true;
                return;
            }
            if (const auto& file = batch->madeFiles.front()) steps_.showNewFile(*file);
            batch->madeFiles.pop_front();
        } else {
            // Out of the queue once carried out, unless the owner took the claim
            // to finish it later; skipped when another drain has it.
            auto claim = batch->queue.claim(pending);
            const bool done = !claim || steps_.carryOut(pending.request, claim);
            if (done && claim) claim->done();
            claim.reset();
            if (!done) {
                // Still queued; the batch waits here, the requests after it keep their order.
                if (batch->retryDelay.count() == 0)
                    Log(LogCategory::newFile)
                        .info("A request from Files cannot be carried out yet; it stays queued and is tried again");
                batch->retryDelay = std::min(batch->retryDelay.count() == 0 ? retryDelay : 2 * batch->retryDelay, maxRetryDelay);
                std::weak_ptr<RequestBatches*> weak = self_;
                retry_ = ports_.scheduler.after(batch->retryDelay, [weak, batch] {
                    if (auto self = weak.lock()) (*self)->carryOutSlice(batch);
                });
                return;
            }
            batch->retryDelay = std::chrono::milliseconds(0);
        }
        ++batch->nextToCarryOut;
        const auto now = ports_.clock.now();
        if (now < start || now - start >= sliceBudget) break;
    }
    if (batch->nextToCarryOut < requests.size()) {
        std::weak_ptr<RequestBatches*> weak = self_;
        ports_.scheduler.post([weak, batch] {
            if (auto self = weak.lock()) (*self)->carryOutSlice(batch);
        });
        return;
    }
    // The batch still holds the queue while it finishes: a ring meanwhile waits for it.
    if (!steps_.finishBatch()) return;
    running_ = false;
    runAskedForIfIdle();
}

void RequestBatches::makeNextFiles(const std::shared_ptr<Batch>& batch) {
    batch->makerAtWork = true;
    // The folders as they are now; the maker never touches the owner.
    auto writable = steps_.writableFolders ? steps_.writableFolders() : std::nullopt;
    std::weak_ptr<RequestBatches*> weak = self_;
    ports_.fileMaker.run([weak, batch, queue = batch->queue, stopped = batch->stopped, requests = batch->requests,
                          from = batch->nextToMake, writable = std::move(writable), encoder = ports_.imageEncoder,
                          &clock = ports_.clock, &scheduler = ports_.scheduler] {
        // Up to the next request that is not a new file: that one is carried
        // out on the main loop once these files are shown. Each request leaves
        // the queue once its file is made (or failed); once stopped (the
        // program quits), the maker stops after the file under way and the
        // rest stay queued.
        std::vector<std::optional<NewFileResult<fs::path>>> files;
        const auto start = clock.now();
        for (auto i = from; i < requests->size() && isNewFile((*requests)[i].request) && !stopped->load(); ++i) {
            auto& file = files.emplace_back();
            queue.take((*requests)[i],
                       [&](RequestJournal& journal) { file = makeFile((*requests)[i].request, writable, encoder, journal); });
            const auto now = clock.now();
            if (now < start || now - start >= sliceBudget) break;
        }
        scheduler.post([weak, batch, files = std::move(files)]() mutable {
            if (auto self = weak.lock()) (*self)->filesMade(batch, std::move(files));
        });
    });
}

void RequestBatches::filesMade(const std::shared_ptr<Batch>& batch, std::vector<std::optional<NewFileResult<fs::path>>> files) {
    if (batch->stopped->load()) return;
    batch->makerAtWork = false;
    const bool any = !files.empty();  // the maker makes at least one unless stopped
    batch->nextToMake += files.size();
    for (auto& file : files) batch->madeFiles.push_back(std::move(file));
    // The maker goes on with the run while the main loop shows these.
    const auto& requests = *batch->requests;
    if (any && batch->nextToMake < requests.size() && isNewFile(requests[batch->nextToMake].request)) makeNextFiles(batch);
    if (std::exchange(batch->waitingForFiles, false)) carryOutSlice(batch);
}

void RequestBatches::runAskedForIfIdle() {
    if (!running_ && holds_ == 0 && std::exchange(askedFor_, false)) run();
}
