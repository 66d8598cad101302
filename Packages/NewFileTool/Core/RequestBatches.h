#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/RequestQueue.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/ImageEncoder.h"
#include "PellomarCore/Core/Scheduler.h"

// Carries out the requests of the extension's queue in batches: a batch is
// what one reading of the queue found, and one batch runs at a time, its
// requests in the order queued. The queue is read and new files are made on
// the file maker, a worker of their own, so that a slow disk never holds the
// main loop; the main loop carries out the other requests, in slices of at
// most sliceBudget each, so that a flood never holds it either. The file maker
// makes the new files of a run of them in order and hands back what it made
// every sliceBudget; the main loop shows each, in order, before it carries out
// the next request.
//
// A request stays in the queue until it is carried out (RequestQueue::take):
// a new file leaves it once made, on the file maker, the other requests once
// carried out on the main loop (or later, when the owner keeps the claim: a
// paste leaves once its items are moved). A request the owner cannot carry out yet (its
// result cannot be stored for the moment) stays queued, and the batch waits at
// it, trying it again after retryDelay, then less often, up to maxRetryDelay
// apart; the main loop is free meanwhile. stop() ends the batch after the
// request under way and leaves the rest queued; after start() the next batch
// carries them out. The requests the queue dropped unread because they were
// left behind (RequestQueue::pending) are handed to the owner at the start of
// the batch whose reading dropped them.
//
// A batch asked for while one runs, or while the batches are held (an alert is
// open), runs after it: a batch never starts inside another one's alert. It
// counts the ages of the requests it reads from the moment it was first asked
// for: the program heard of them then, however long the alert stays open or
// the batch before waits, so they were not left behind. So that this holds
// across a quit or a kill as well, a ring that waits has the queue's fresh
// requests marked read on the file maker (RequestQueue::markRead): the next
// start carries them out whatever their age.
// Work handed back after this object is gone is dropped. Main thread only.
class RequestBatches {
public:
    struct Ports {
        Scheduler& scheduler;
        const Clock& clock;  // read on the file maker too
        // Reads the queue and makes new files, its jobs one at a time in the order given.
        BackgroundRunner& fileMaker;
        const ImageEncoder* imageEncoder = nullptr;  // none: images cannot be made
    };
    // What the owner does, on the main loop.
    struct Steps {
        // The folders new files may be made in, asked each time a run of new
        // files goes to the file maker; none: every folder.
        std::function<std::optional<std::vector<std::filesystem::path>>()> writableFolders;
        // Carries out a request that is not for a new file, with its claim
        // (and journal); false when it could not be carried out yet and is to
        // be tried again. The owner may take the claim to finish the request
        // later: it leaves the queue when the owner calls done().
        std::function<bool(const FinderRequest&, std::unique_ptr<RequestQueue::Claim>&)> carryOut;
        // How many requests the reading of a batch dropped because they were
        // left behind; called before its first request is carried out, only when some were.
        std::function<void(std::size_t)> leftBehind;
        // Shows what came of a new-file request: the file made, or why none was.
        std::function<void(const NewFileResult<std::filesystem::path>&)> showNewFile;
        // The batch has carried out its last request and still holds the
        // queue; false when the owner went meanwhile (and this object with it).
        std::function<bool()> finishBatch;
    };

    // How long one slice of a batch may hold the main loop, and how long the
    // file maker works before it hands back what it made; each does at least one request.
    static constexpr std::chrono::milliseconds sliceBudget{5};
    // How long a batch waits before it tries a request that could not be carried
    // out yet again; each later wait is twice as long, up to maxRetryDelay.
    static constexpr std::chrono::milliseconds retryDelay{250};
    static constexpr std::chrono::milliseconds maxRetryDelay{1000};

    RequestBatches(Ports ports, Steps steps);
    ~RequestBatches();
    RequestBatches(const RequestBatches&) = delete;
    RequestBatches& operator=(const RequestBatches&) = delete;

    // Reads the queue and carries out what it holds as one batch, or, while a
    // batch runs or the batches are held, one more batch after that.
    void run();
    // Ends the batch under way after the request it carries out; nothing more
    // runs until start().
    void stop();
    // Runs batches again after stop(); the batch stop() cut short is forgotten.
    void start();
    // While held (an alert is open), a batch asked for waits; release() runs it.
    void hold();
    void release();

private:
    struct Batch;

    void carryOutSlice(const std::shared_ptr<Batch>& batch);
    // Hands the file maker the new-file requests from the first one not handed yet.
    void makeNextFiles(const std::shared_ptr<Batch>& batch);
    void filesMade(const std::shared_ptr<Batch>& batch, std::vector<std::optional<NewFileResult<std::filesystem::path>>> files);
    // Runs the batch asked for meanwhile, once none runs and nothing holds them.
    void runAskedForIfIdle();
    // Marks the requests heard of while a batch waits read, on the file maker.
    void markHeard();

    Ports ports_;
    Steps steps_;
    // Set by stop() and at destruction; start() makes a new one. Work handed
    // out holds the flag it was given, and a batch carries out no request once it is set.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    // Work handed back to the main loop holds a weak copy and does nothing once this is gone.
    std::shared_ptr<RequestBatches*> self_ = std::make_shared<RequestBatches*>(this);
    bool running_ = false;  // a batch is being read or carried out
    int holds_ = 0;
    bool askedFor_ = false;  // another batch was asked for meanwhile
    // When that batch was first asked for: the time its reading counts the requests' ages from.
    std::optional<Clock::TimePoint> askedForAt_;
    // Set while a marking waits on the file maker, cleared as it starts (on the file maker).
    std::shared_ptr<std::atomic<bool>> markWaits_ = std::make_shared<std::atomic<bool>>(false);
    // The next attempt at a request that could not be carried out yet.
    Scheduler::Timer retry_;
};
