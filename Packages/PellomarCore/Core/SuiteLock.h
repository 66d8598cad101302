#pragma once
#include <chrono>
#include <filesystem>
#include <string>

// The lock every write of a suite takes, held for as long as this object
// lives: an exclusive flock on the suite's folder. The folder is sure to exist
// while the suite does, so no stray file or link at a lock file's name can make
// a write go ahead unlocked. A lock held by a stopped process makes the wait
// give up after `wait`, rather than hang the caller.
//
// The kernel hands a released flock to whoever asks first, so a writer that
// takes the lock again right after releasing it would win every time against
// one that waits. Writers therefore line up first at a turnstile: a second
// flock, on a file in the folder, that a writer holds from before it asks for
// the folder's lock until it has it. While one writer waits for the folder's
// lock, no other can take it, and the wait lasts at most the write under way.
// The turnstile only orders writers; the folder's lock alone keeps them apart,
// so a turnstile that cannot be opened or had only costs the order.
class SuiteLock {
public:
    // The turnstile's file in the suite's folder.
    static constexpr const char* turnstileName = ".write-queue.lock";

    SuiteLock(const std::filesystem::path& folder, std::chrono::milliseconds wait);
    SuiteLock(const SuiteLock&) = delete;
    SuiteLock& operator=(const SuiteLock&) = delete;
    ~SuiteLock();
    bool held() const { return held_; }
    // Why the lock was not had.
    std::string error() const;

private:
    int fd_ = -1;  // closing releases the lock
    bool held_ = false;
    int error_ = 0;
};
