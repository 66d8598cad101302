#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/RequestJournal.h"
#include "PellomarCore/Core/Clock.h"

// The folder through which the file-manager extension hands requests to the
// program: one JSON file per request, named by a fresh upper-case UUID followed
// by ".json". The extension's side submits, the program's side drains.
//
// The folder lives in the shared container, so everything in it is treated as
// outside input. Both sides open it the same way: never through a link, and
// only when it is a folder of this user that nobody else may write into. A
// drain looks only at entries named like a request file, reads only regular
// files of this user that nobody else may write, of at most maxFileSize bytes,
// and never waits on a FIFO or device.
//
// A request leaves the folder only once it has been carried out: a drain lists
// the pending requests without removing them, then takes them one at a time.
// Taking one claims its file with an exclusive lock, carries the request out and
// only then deletes the file. A request is carried out once, even when two
// drains (of one process or two) meet it: a drain skips a file that another one
// holds, and one that is gone or no longer under its name. Should the process
// die while it carries a request out, the lock ends with it and the next drain
// carries that request out again; the others were never claimed and stay queued.
// Work that must not be done twice notes how far it got in the request's
// journal (RequestJournal), kept beside the request file under the request's
// name with ".journal" for ".json" and deleted after it: the next drain hands
// the note to the work, which finishes what it began. Drains (of this program
// or an older one) never take a journal for a request; one whose request is
// gone is deleted by the next drain.
// A request file that cannot be deleted at all is carried out once and then
// remembered for the rest of the process (by device, inode, modification time
// and size) so that later drains leave it alone; its journal stays with it.
//
// A drain marks each request it reads as read, by taking the owner's write
// permission off its file (submit writes them 0600 whatever the umask; the mark leaves the
// file's name, inode, contents and modification time as they were, so a
// request reads the same to any drain). A request that no drain has read yet
// and that is older than maxAge was left behind while no program read the
// queue; it is dropped unread, and pending() counts it. A request that a drain
// has read is carried out whatever its age: the program that read it was
// stopped (it quit, or was killed) before it got to it.
class RequestQueue {
public:
    // A request no drain read before it was this old was left behind (the program
    // was not running); acting on it now would surprise the user.
    static constexpr std::chrono::seconds maxAge{60};
    // Larger files are not requests the extension writes; they are dropped unread.
    static constexpr std::size_t maxFileSize = 1024 * 1024;

    // Why submit failed: the first step that failed and the system's error.
    struct SubmitError {
        enum class Step { createFolder, encode, write };
        Step step;
        std::error_code code;     // empty for encoding errors
        std::string description;  // a short English sentence for the log
        // The item a request cannot carry because its name is not text, as the
        // encoder shows it; none for other errors.
        std::optional<std::string> item = std::nullopt;
    };

    // Deletes the entry `name` of the open queue folder `folderFd`; true when this
    // call removed it, false with errno set otherwise (ENOENT when another drain
    // took it first). Tests pass their own to see what a drain does when deletion fails.
    using RemoveEntry = std::function<bool(int folderFd, const char* name)>;

    // A queue over `directory` (which need not exist yet).
    explicit RequestQueue(std::filesystem::path directory);
    RequestQueue(std::filesystem::path directory, RemoveEntry remove);

    const std::filesystem::path& directory() const { return directory_; }

    // Writes one request file: creates the folder (mode 0700, with its parents)
    // when missing, encodes the request and writes it atomically, so that the
    // final name never refers to a partly written file, with mode 0600 whatever
    // the process's umask (a file its owner may not write counts as read).
    // Nothing on success.
    std::optional<SubmitError> submit(const FinderRequest& request) const;

    // A request read from the folder and still queued there.
    struct Pending {
        FinderRequest request;
        std::string fileName;
        // The file as it was read (device, inode, modification time and size):
        // take acts on that file only.
        std::array<std::int64_t, 5> file{};
        // Temporary files of its journal seen in the folder. Journals are
        // written only under a claim, so once this request is claimed they are
        // left by a claimer that died in the middle of a write, and go.
        std::vector<std::string> halfWrittenJournals;
    };

    // Reads every request file in the folder, marks each as read, and returns
    // the requests that a drain had read before or that are at most maxAge old
    // at `now` (a request stamped in the future counts as fresh), earliest
    // first, each still queued; requests with equal times keep the order of the
    // listing. Files that are not valid requests, and requests left behind
    // (older and never read), are deleted and skipped; the number of the latter
    // is logged and added to `leftBehind` when given; each other file deleted is
    // logged with the reason. Entries not named like a request file or a journal are left alone. Never fails: a missing or
    // unlistable folder gives an empty list and creates nothing. Once `stop` is set it stops reading and returns nothing: what it
    // read stays queued.
    std::vector<Pending> pending(Clock::TimePoint now, const std::atomic<bool>* stop = nullptr,
                                 std::size_t* leftBehind = nullptr) const;

    // Marks as read every request no drain has read yet that is at most maxAge
    // old at `now`, carrying out nothing: the program has heard of them, so
    // they are carried out whatever their age when read, at its next start if
    // it ends first. Requests left behind stay for pending() to drop and count;
    // other files are dropped as pending() drops them. Stops once `stop` is set.
    void markRead(Clock::TimePoint now, const std::atomic<bool>* stop = nullptr) const;

    // Carries out one pending request: claims its file, runs `work`, then
    // deletes the file. False, without running `work`, when the file is gone,
    // was replaced, or another drain holds it.
    bool take(const Pending& request, const std::function<void()>& work) const;
    // The same, handing `work` the request's journal: what an earlier attempt
    // noted (should its process have died before the request left the queue),
    // and where to note how far this one gets. The journal goes with the request.
    bool take(const Pending& request, const std::function<void(RequestJournal&)>& work) const;

    // What came of an attempt().
    enum class Attempt {
        carriedOut,  // `work` carried the request out; it left the queue
        notYet,      // `work` could not carry it out yet; it stays queued, unclaimed
        notTaken,    // gone, replaced, or held by another drain; `work` did not run
    };
    // As take(), for work that may have to wait: `work` answers whether it
    // carried the request out, and a request it could not carry out yet stays
    // queued for a later attempt (or, should the process end, the next drain).
    Attempt attempt(const Pending& request, const std::function<bool()>& work) const;
    // The same with the request's journal; one not carried out yet keeps its journal.
    Attempt attempt(const Pending& request, const std::function<bool(RequestJournal&)>& work) const;

    // A request claimed to be carried out, perhaps on another thread or later:
    // no other drain takes it while this lives, and until done() it stays
    // queued, with its journal, for the next drain (of this process once the
    // claim ends, or of the next should the process end first).
    class Claim {
    public:
        virtual ~Claim() = default;
        // The request's journal, as take() hands it to its work.
        virtual RequestJournal& journal() = 0;
        // The request is carried out: deletes it, then its journal.
        virtual void done() = 0;
    };
    // Claims a pending request, as take() does; none when it is gone, was
    // replaced, or another drain holds it.
    std::unique_ptr<Claim> claim(const Pending& request) const;

    // Takes every pending request at once, carrying out nothing: the requests
    // of pending(now) that no other drain took meanwhile, now out of the folder.
    std::vector<FinderRequest> drain(Clock::TimePoint now) const;
    // The same at the clock's current time.
    std::vector<FinderRequest> drain(const Clock& clock) const { return drain(clock.now()); }

    // True for "<UUID>.json" with the UUID in its 36-character text form.
    static bool isRequestFileName(std::string_view name);

private:
    class Drain;
    std::filesystem::path directory_;
    RemoveEntry remove_;
};
