/*
 * Tests FileDefaults, a settings store kept in a JSON file, and AppGroup's suites. Values of every
 * type must round-trip, and several store objects and processes must share one file under a lock.
 * Unreadable files are set aside as .corrupt siblings. A write that finds the lock held is kept
 * and written later through KeptChangesWriter on a ManualScheduler, and values that could not read
 * back are refused. The defaults-writer program and SettingsLockHolder stand in for other programs
 * using the same file, while inChildProcess confines changes to process-wide limits and
 * environment.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "ChildProcess.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/KeptChangesWriter.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "SettingsLockHolder.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// Writes the bytes exactly, in binary mode with no newline translation, and closes the file when
// the temporary stream ends, so the store sees the complete content.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// One value of each kind the store keeps, with the edges that could be confused: a Boolean false,
// a negative integer, a double with no fraction, text that spells a Boolean, data holding byte
// 255, empty data, a fractional date, and a dictionary holding an empty list.
std::map<std::string, DefaultsValue> everyType() {
    return {
        {"b", DefaultsValue(false)},
        {"i", DefaultsValue(std::int64_t{-42})},
        {"d", DefaultsValue(2.0)},
        {"t", DefaultsValue("false")},
        {"data", DefaultsValue(DefaultsValue::Data{0, 1, 2, 255})},
        {"empty", DefaultsValue(DefaultsValue::Data{})},
        {"date", DefaultsValue(DefaultsDate{788918400.5})},
        {"list", DefaultsValue::textList({"a", "b"})},
        {"dict", DefaultsValue(DefaultsValue::Dictionary{{"k", DefaultsValue(1)}, {"n", DefaultsValue(DefaultsValue::List{})}})}};
}

TEST(FileDefaults, EveryTypeSurvivesAFreshStoreObject) {
    TempDir dir;
    const auto file = dir / "suite.json";
    {
        // The writer is destroyed before the reader opens, so the reader can only see what reached
        // the file.
        FileDefaults writer(file);
        for (const auto& [k, v] : everyType()) writer.set(k, v);
    }
    FileDefaults reader(file);
    EXPECT_EQ(reader.snapshot(), everyType());
    // Typed readers keep types apart: a double is not an integer, the text "false" is not a Boolean.
    EXPECT_EQ(reader.real("d"), 2.0);
    EXPECT_EQ(reader.integer("d"), std::nullopt);
    EXPECT_EQ(reader.boolean("t"), std::nullopt);
    EXPECT_EQ(reader.boolean("b"), false);
    EXPECT_EQ(reader.data("empty"), DefaultsValue::Data{});
    EXPECT_EQ(reader.textList("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.textList("dict"), std::nullopt);
    EXPECT_FALSE(reader.contains("absent"));
}

TEST(FileDefaults, TwoStoreObjectsSeeEachOthersWritesAndRemovals) {
    TempDir dir;
    FileDefaults a(dir / "suite.json");
    FileDefaults b(dir / "suite.json");
    a.set("x", DefaultsValue(1));
    // Neither object is reopened, so b's read must already reflect a's write to the file.
    EXPECT_EQ(b.integer("x"), 1);
    b.set("x", DefaultsValue(2));
    b.set("y", DefaultsValue("z"));
    EXPECT_EQ(a.integer("x"), 2);
    a.remove("x");
    EXPECT_FALSE(b.contains("x"));
    EXPECT_EQ(b.text("y"), "z");
}

TEST(FileDefaults, StoringWhatTheFileHoldsWritesNothing) {
    TempDir dir;
    FileDefaults a(dir / "suite.json");
    a.set("x", DefaultsValue(1));
    a.set("y", DefaultsValue("z"));
    // A write that replaced the file would give it a new inode, so an unchanged inode shows that b
    // wrote nothing.
    struct stat before {};
    ASSERT_EQ(::stat((dir / "suite.json").c_str(), &before), 0);
    FileDefaults b(dir / "suite.json");
    EXPECT_TRUE(b.trySet("x", DefaultsValue(1)));
    b.set("y", DefaultsValue("z"));
    // Removing a key that is absent is also no change.
    b.remove("absent");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "suite.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an equal value replaced the file";
    // Another type is another value: 1.0 is not the integer 1.
    b.set("x", DefaultsValue(1.0));
    EXPECT_EQ(a.object("x"), DefaultsValue(1.0));
}

TEST(FileDefaults, AnUnreadableFileIsSetAsideAndKept) {
    struct Case {
        const char* name;
        std::string content;
    };
    // Four ways a file can be unreadable: not JSON at all, values given as a list instead of an
    // object, a value without its type tag, and a data value whose base64 text does not decode.
    for (const auto& c : {Case{"not json", "{ this is not"}, Case{"wrong shape", R"({"values": [1,2]})"},
                          Case{"untagged value", R"({"format":1,"values":{"k": true}})"},
                          Case{"bad base64", R"({"format":1,"values":{"k": {"data": "@@@"}}})"}}) {
        TempDir dir;
        const auto file = dir / "suite.json";
        writeText(file, c.content);
        FileDefaults store(file);
        EXPECT_TRUE(store.snapshot().empty()) << c.name;
        // The unreadable content is kept byte for byte beside the file, under its name with
        // .corrupt appended.
        const auto aside = fs::path(file.string() + ".corrupt");
        ASSERT_TRUE(fs::exists(aside)) << c.name;
        std::ifstream in(aside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.name;

        // A second corrupt file does not replace the first one set aside.
        writeText(file, "garbage");
        FileDefaults again(file);
        EXPECT_TRUE(again.snapshot().empty());
        // The second file set aside takes the name .corrupt-2.
        EXPECT_TRUE(fs::exists(file.string() + ".corrupt-2")) << c.name;

        // After the bad file is set aside, the store writes a fresh file that a new object reads
        // back.
        again.set("k", DefaultsValue(true));
        EXPECT_EQ(FileDefaults(file).boolean("k"), true) << c.name;
    }
}

TEST(FileDefaults, TwoProcessesWritingAtOnceLoseNoWrite) {
    TempDir dir;
    const auto file = dir / "shared.json";
    // The writer program sits beside this test program, in the same sanitizer build.
    const std::string program = siblingProgram("defaults-writer");
    // Each of two processes stores 150 keys at the same time. Any write built on a read taken
    // before the other process's write landed would overwrite that write and show up as a missing
    // key, so all 300 keys must be present.
    constexpr int count = 150;
    std::vector<ChildProcess> writers;
    for (const char* prefix : {"first", "second"}) {
        // The writer is given the file, a prefix and the count; the checks below expect first.0 to
        // first.149 holding 0 to 149, and the same for second.
        writers.emplace_back(std::vector<std::string>{program, file.string(), prefix, std::to_string(count)});
        ASSERT_TRUE(writers.back().started()) << program;
    }
    for (ChildProcess& writer : writers) ASSERT_EQ(writer.wait(), 0);
    const auto values = FileDefaults(file).snapshot();
    EXPECT_EQ(values.size(), 2u * count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(values.at("first." + std::to_string(i)), DefaultsValue(i));
        EXPECT_EQ(values.at("second." + std::to_string(i)), DefaultsValue(i));
    }
}

// Starts the writer program with its output on a pipe, whose reading end is
// returned, and its input on another, whose writing end is returned.
ChildProcess spawnWriter(const std::vector<std::string>& args, FileSystem::UniqueFd& output, FileSystem::UniqueFd& input) {
    std::vector<std::string> argv{siblingProgram("defaults-writer")};
    argv.insert(argv.end(), args.begin(), args.end());
    int fds[2];
    int in[2];
    // Both pipes are close-on-exec, so that no other child the test starts inherits these ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return ChildProcess({});
    if (::pipe2(in, O_CLOEXEC) != 0) return ChildProcess({});
    // The child gets the read end of in and the write end of fds. The parent then closes those two
    // ends, so that readLine sees end of file once the child exits and the child is the only
    // reader of its input.
    ChildProcess writer(argv, {.input = in[0], .output = fds[1]});
    ::close(fds[1]);
    ::close(in[0]);
    output = FileSystem::UniqueFd(fds[0]);
    input = FileSystem::UniqueFd(in[1]);
    return writer;
}

// Reads one byte at a time, so nothing past the newline is taken from the pipe. It stops at a
// newline, at end of input or at a read error, and returns the text before the newline; an empty
// string also means that the writer closed its output.
std::string readLine(int fd) {
    std::string line;
    for (char c; ::read(fd, &c, 1) == 1 && c != '\n';) line += c;
    return line;
}

// A writer that lets go of the lock and asks again at once (another process
// writing again and again) does not get it back while this one waits for it:
// the waiting write comes in before the busy writer's next turn, every time.
TEST(FileDefaults, AWriterThatKeepsTheLockBusyDoesNotStarveAnother) {
    TempDir dir;
    const auto file = dir / "shared.json";
    FileSystem::UniqueFd output, input;
    // The busy writer takes the lock and reports each turn as took N; each go line on its input
    // makes it let go of the lock and ask for it again at once.
    ChildProcess busy = spawnWriter({file.string(), "--turns"}, output, input);
    ASSERT_TRUE(busy.started());
    ASSERT_EQ(readLine(output.get()), "took 1");

    constexpr int rounds = 5;
    // A long lock wait keeps the waiting write from failing by timeout, so only the order in which
    // the lock is granted is tested.
    FileDefaults store(file, FileDefaultsLimits{.lockWait = std::chrono::seconds(60)});
    std::vector<std::future<bool>> writes;
    int overtaken = 0;
    int round = 0;
    // Each round starts a write that waits on the held lock and tells the busy writer to cycle.
    // Once the writer reports its next turn, the round checks whether the waiting write landed
    // first; the loop stops after the first round where it did not.
    for (int turns = 1; round < rounds && overtaken == 0; ++round) {
        // The busy writer holds the lock while this write asks for it ...
        const std::string key = "mine." + std::to_string(round);
        writes.push_back(
            std::async(std::launch::async, [&store, key, round] { return store.trySet(key, DefaultsValue(round)); }));
        // ... then lets go and asks again at once: its next turn must come after the write.
        ASSERT_TRUE(FileSystem::writeAll(input.get(), "go\n"));
        ASSERT_EQ(readLine(output.get()), "took " + std::to_string(++turns));
        // The read goes through a fresh object while the busy writer holds the lock again; a
        // missing key means the busy writer got the lock before the waiting write.
        if (!FileDefaults(file).object(key)) ++overtaken;
    }
    input.reset();  // done: the busy process lets go and ends
    EXPECT_EQ(busy.wait(), 0);
    for (auto& write : writes) EXPECT_TRUE(write.get());

    EXPECT_EQ(overtaken, 0) << "the busy writer took the lock again before the waiting write, in round " << round;
    const auto values = FileDefaults(file).snapshot();
    // Each round added exactly one key, so the file holds as many keys as rounds run, five when
    // none was overtaken; the busy writer's turns add none.
    EXPECT_EQ(values.size(), static_cast<std::size_t>(round));
}

// Returns the whole file as bytes, or an empty string when it cannot be opened.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Matches .corrupt anywhere in a name of the file's folder, so .corrupt-2 counts too.
bool anyCorruptSibling(const fs::path& file) {
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().find(".corrupt") != std::string::npos) return true;
    return false;
}

// Runs `body` in a child process, so that it may change process-wide limits;
// its result is the child's exit status (0 when every check held).
int inChildProcess(const std::function<int()>& body) {
    // The child leaves with _exit, so exit handlers and test teardown do not run a second time. A
    // failed fork, a failed wait or a child ended by a signal all give -1, which no exit status
    // can equal.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(FileDefaults, AFileThatCannotBeReadForAMomentKeepsItsValuesAndIsNotSetAside) {
    TempDir dir;
    const auto file = dir / "suite.json";
    FileDefaults(file).set("a", DefaultsValue(1));
    // Out of descriptors: another process's write cannot be read, and no write may start.
    const int failedCheck = inChildProcess([&] {
        FileDefaults store(file);
        if (store.integer("a") != 1) return 1;
        // A second object writes b, so store's last reading of the file is now out of date.
        FileDefaults(file).set("b", DefaultsValue(2));
        // open returns the lowest free number, so every descriptor up to last is in use; a soft
        // limit of last + 1 then leaves no number free for any new open.
        const int last = ::open("/dev/null", O_RDONLY);
        rlimit old{};
        ::getrlimit(RLIMIT_NOFILE, &old);
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(last) + 1;
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) return 2;
        const auto during = store.snapshot();
        const bool written = store.trySet("c", DefaultsValue(3));
        ::setrlimit(RLIMIT_NOFILE, &old);
        // Without descriptors the store cannot read b's write and still reports what it last read,
        // which is only a; its trySet fails instead of writing.
        if (during != std::map<std::string, DefaultsValue>{{"a", DefaultsValue(1)}}) return 3;
        if (written) return 4;
        // Once the limit is restored, the next read picks up b.
        if (store.snapshot().size() != 2 || store.integer("b") != 2) return 5;
        return 0;
    });
    EXPECT_EQ(failedCheck, 0);
    // A read that failed for want of descriptors is not taken for a damaged file.
    EXPECT_FALSE(anyCorruptSibling(file));
    EXPECT_EQ(FileDefaults(file).snapshot().size(), 2u);

    // Something at the suite's name that is no file: left alone, and no write replaces it.
    for (const bool fifo : {true, false}) {
        TempDir other;
        const auto odd = other / "suite.json";
        if (fifo)
            ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
        else
            fs::create_directory(odd);
        FileDefaults store(odd);
        EXPECT_TRUE(store.snapshot().empty());
        EXPECT_FALSE(store.trySet("k", DefaultsValue(true)));
        EXPECT_FALSE(anyCorruptSibling(odd));
        EXPECT_EQ(fs::is_fifo(odd), fifo);
    }
}

TEST(FileDefaults, ASuiteLinkedToAFileOfTheUsersIsReadThroughAndItsTargetReplaced) {
    TempDir dir;
    fs::create_directory(dir / "dotfiles");
    const auto target = dir / "dotfiles" / "suite.json";
    FileDefaults(target).set("a", DefaultsValue("kept"));
    const auto link = dir / "suite.json";
    // A relative link, resolved against the link's own folder.
    fs::create_symlink("dotfiles/suite.json", link);

    FileDefaults store(link);
    EXPECT_EQ(store.text("a"), "kept");
    EXPECT_TRUE(store.trySet("b", DefaultsValue(2)));
    // The write reaches the target through the link, and the link stays a link instead of being
    // replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FileDefaults(target).integer("b"), 2);
    EXPECT_EQ(FileDefaults(target).text("a"), "kept");
    EXPECT_FALSE(anyCorruptSibling(link));
}

TEST(FileDefaults, AWriteNeverGoesAheadWithoutTheLock) {
    TempDir dir;
    const auto file = dir / "suite.json";
    FileDefaults(file).set("a", DefaultsValue(1));
    const std::string before = readText(file);
    // The lock files an earlier version used, left as a folder or a link, stop nothing.
    fs::create_directory(dir / "suite.json.lock");

    // Another process holds the lock (and may be stopped): the write waits, then fails.
    FileSystem::UniqueFd held(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    // The lock is an exclusive flock on the settings folder, taken here through the test's own
    // descriptor, so the store cannot get it.
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // With only a 20 ms wait, trySet and tryRemove give up and report false instead of writing.
    FileDefaults store(file, FileDefaultsLimits{.lockWait = std::chrono::milliseconds(20)});
    EXPECT_FALSE(store.trySet("b", DefaultsValue(2)));
    EXPECT_FALSE(store.tryRemove("a"));
    // Neither the file nor this object's view changes when a try fails.
    EXPECT_EQ(readText(file), before);
    EXPECT_FALSE(store.contains("b"));
    EXPECT_EQ(store.integer("a"), 1);

    // Closing the descriptor releases the flock.
    held.reset();
    EXPECT_TRUE(store.trySet("b", DefaultsValue(2)));
    EXPECT_EQ(FileDefaults(file).integer("b"), 2);
}

TEST(FileDefaults, APlainWriteThatFindsTheLockHeldIsKeptAndWrittenOnceTheLockIsFree) {
    using Values = std::map<std::string, DefaultsValue>;
    enum class Then { read, write, close };
    // Three ways the program can go on once the lock frees: another read, another write, or
    // destroying the store; each must bring the kept changes to the file.
    for (const Then then : {Then::read, Then::write, Then::close}) {
        TempDir dir;
        const auto file = dir / "suite.json";
        FileDefaults(file).set("a", DefaultsValue(1));
        FileSystem::UniqueFd held(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
        {
            FileDefaults store(file, FileDefaultsLimits{.lockWait = std::chrono::milliseconds(20)});
            // A plain set does not fail while the lock is held: the change is kept in memory, the
            // two sets of b keep only the last value, and the removal of a is kept as well.
            store.set("b", DefaultsValue(1));
            store.set("b", DefaultsValue(2));
            store.remove("a");
            // This object reads its changes back; the file does not hold them yet.
            EXPECT_EQ(store.snapshot(), (Values{{"b", DefaultsValue(2)}}));
            EXPECT_FALSE(store.contains("a"));
            EXPECT_EQ(FileDefaults(file).snapshot(), (Values{{"a", DefaultsValue(1)}}));

            held.reset();
            if (then == Then::read) {
                EXPECT_EQ(store.integer("b"), 2);
            }
            if (then == Then::write) store.set("c", DefaultsValue(3));
            if (then != Then::close) {
                EXPECT_EQ(FileDefaults(file).integer("b"), 2);
            }
        }
        // In every case the file ends with a gone and b at its last value 2, plus c when a third
        // write was made.
        auto expected = Values{{"b", DefaultsValue(2)}};
        if (then == Then::write) expected.emplace("c", DefaultsValue(3));
        EXPECT_EQ(FileDefaults(file).snapshot(), expected) << static_cast<int>(then);
    }
}

// Runs `scheduler` as an event loop would, in real time, until `done` or `limit`.
bool runUntil(ManualScheduler& scheduler, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        scheduler.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        scheduler.advance(std::chrono::milliseconds(10));
    }
    return done();
}

using std::chrono::milliseconds;

TEST(FileDefaults, AChangeMadeWhileAnotherProcessHoldsTheLockIsWrittenSoonAfterTheLockFreesButNeverOverANewerValue) {
    enum class Then {
        lockFreesAfterThreeSeconds,
        otherStoresANewerValue,
        lockFreesDuringTheLastAttempt,
        lockHeldPastTheLastAttempt
    };
    struct Case {
        const char* name;
        Then then;
        const char* stored;  // what the file holds for the key in the end
    };
    const Case cases[] = {
        {"the lock frees after 3 s: written within a second, with no access", Then::lockFreesAfterThreeSeconds, "mine"},
        {"another process stores the key meanwhile: its newer value stands", Then::otherStoresANewerValue, "theirs"},
        {"the lock frees during the last attempt at quit: written then", Then::lockFreesDuringTheLastAttempt, "mine"},
        {"the lock is held past the last attempt: the key is told, and written once free", Then::lockHeldPastTheLastAttempt,
         "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "suite.json";
        FileDefaults(file).set("k", DefaultsValue("old"));
        FileDefaults(file).set("other", DefaultsValue(1));
        // The holder frees the lock by itself after 3 s in one case, and after 300 ms in the
        // other, which falls inside the 2 s that finish() waits; in the remaining cases it holds
        // the lock until release().
        const auto holdFor = c.then == Then::lockFreesAfterThreeSeconds      ? std::optional(milliseconds(3000))
                             : c.then == Then::lockFreesDuringTheLastAttempt ? std::optional(milliseconds(300))
                                                                             : std::nullopt;
        std::optional<std::map<std::string, DefaultsValue>> theirs;
        // theirs is what the other process writes before it lets go: k changed to theirs, with
        // other unchanged.
        if (c.then == Then::otherStoresANewerValue) theirs = {{{"k", DefaultsValue("theirs")}, {"other", DefaultsValue(1)}}};
        SettingsLockHolder other(file, holdFor, theirs);
        ASSERT_TRUE(other.holding());

        ManualClock clock;
        ManualScheduler scheduler(clock);
        FileDefaults store(file);
        KeptChangesWriter writer(scheduler, {&store});
        // The write waits only briefly for the lock, and this object reads its change back.
        const auto start = std::chrono::steady_clock::now();
        store.set("k", DefaultsValue("mine"));
        // set must return within 200 ms even though the lock is held, so the main loop stalls for
        // a brief wait at most.
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(200)) << "the main loop stood still";
        EXPECT_EQ(store.text("k"), "mine");
        EXPECT_EQ(FileDefaults(file).text("k"), "old");
        // Once the posted tasks have run, the writer must report that it is retrying the kept
        // change.
        scheduler.runPending();
        EXPECT_TRUE(writer.retrying());

        const auto onDisk = [&file, &c] { return FileDefaults(file).text("k") == c.stored; };
        switch (c.then) {
            case Then::lockFreesAfterThreeSeconds: {
                ASSERT_TRUE(other.waitUntilReleased());
                const auto freed = std::chrono::steady_clock::now();
                EXPECT_TRUE(runUntil(scheduler, onDisk, milliseconds(3000)));
                EXPECT_LT(std::chrono::steady_clock::now() - freed, milliseconds(1000));
                break;
            }
            case Then::otherStoresANewerValue:
                ASSERT_TRUE(other.release());
                // The loop waits for retrying to end instead of waiting for a value, because the
                // kept value must never appear: the newer value on disk wins, and this object then
                // reads it back.
                runUntil(
                    scheduler, [&writer] { return !writer.retrying(); }, milliseconds(3000));
                EXPECT_TRUE(onDisk());
                EXPECT_EQ(store.text("k"), "theirs");
                break;
            case Then::lockFreesDuringTheLastAttempt:
                // finish waits 2 s and the lock frees after 300 ms, so the change is written and
                // no key is reported as unwritten.
                EXPECT_EQ(writer.finish(milliseconds(2000)), std::vector<std::string>{});
                EXPECT_TRUE(onDisk());
                break;
            case Then::lockHeldPastTheLastAttempt:
                // Within 100 ms the lock is still held, so finish names k; the change is still
                // written once the lock is released and the scheduler runs.
                EXPECT_EQ(writer.finish(milliseconds(100)), std::vector<std::string>{"k"});
                ASSERT_TRUE(other.release());
                EXPECT_TRUE(runUntil(scheduler, onDisk, milliseconds(1000)));
                break;
        }
        // Nothing is kept any more: the timer is gone, and an idle program sleeps.
        EXPECT_FALSE(writer.retrying());
        // activeTimers counts only timers not marked cancelled, so 0 means the retry timer was
        // cancelled or fired its last time.
        EXPECT_EQ(scheduler.activeTimers(), 0u);
        // other was never changed here, so writing k must leave it as it was.
        EXPECT_EQ(FileDefaults(file).integer("other"), 1);
    }
}

TEST(FileDefaults, ATrackedChangeTellsWhetherItWasStoredOnceTheLockFrees) {
    using Outcome = Defaults::Outcome;
    enum class Then { lockFrees, otherStoresANewerValue, replacedByAnother, replacedByTheSame };
    struct Case {
        const char* name;
        Then then;
        std::vector<bool> told;  // what each tracked change is told, in order
        const char* stored;      // what the file holds for the key in the end
    };
    const Case cases[] = {
        {"the lock frees: stored", Then::lockFrees, {true}, "mine"},
        {"another process stores the key first: not stored", Then::otherStoresANewerValue, {false}, "theirs"},
        {"a later change of the key replaces it: not stored, the later one is", Then::replacedByAnother, {false, true}, "later"},
        {"a later change of the key to the same value: both stored", Then::replacedByTheSame, {true, true}, "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "suite.json";
        FileDefaults(file).set("k", DefaultsValue("old"));
        std::optional<std::map<std::string, DefaultsValue>> theirs;
        if (c.then == Then::otherStoresANewerValue) theirs = {{{"k", DefaultsValue("theirs")}}};
        SettingsLockHolder other(file, std::nullopt, theirs);
        ASSERT_TRUE(other.holding());

        ManualClock clock;
        ManualScheduler scheduler(clock);
        FileDefaults store(file);
        KeptChangesWriter writer(scheduler, {&store});
        std::vector<bool> told;
        const auto track = [&told](bool stored) { told.push_back(stored); };
        // With the lock held, setTracked reports waiting and calls back later with whether the
        // value reached the file.
        EXPECT_EQ(store.setTracked("k", DefaultsValue("mine"), track), Outcome::waiting);
        if (c.then == Then::replacedByAnother || c.then == Then::replacedByTheSame) {
            const char* again = c.then == Then::replacedByAnother ? "later" : "mine";
            EXPECT_EQ(store.setTracked("k", DefaultsValue(again), track), Outcome::waiting);
        }
        scheduler.runPending();
        // A tracked change replaced by a different value is told false as soon as the posted tasks
        // run, before the lock frees; one replaced by the same value is not told yet.
        EXPECT_EQ(told, (c.then == Then::replacedByAnother ? std::vector<bool>{false} : std::vector<bool>{}));

        ASSERT_TRUE(other.release());
        EXPECT_TRUE(runUntil(
            scheduler, [&] { return told.size() == c.told.size(); }, milliseconds(1000)));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(FileDefaults(file).text("k"), c.stored);
    }

    // Not kept, nothing to tell: stored at once, or refused at once.
    TempDir dir;
    FileDefaults store(dir / "suite.json");
    bool called = false;
    // With no lock held, the value is stored at once, and the callback is not called.
    EXPECT_EQ(store.setTracked("k", DefaultsValue(1), [&called](bool) { called = true; }), Outcome::stored);
    EXPECT_EQ(FileDefaults(dir / "suite.json").integer("k"), 1);
    // NaN is refused outright, and neither callback is ever called for a change that was stored or
    // refused at once.
    EXPECT_EQ(store.setTracked("k", DefaultsValue(std::nan("")), [&called](bool) { called = true; }), Outcome::refused);
    EXPECT_FALSE(called);
}

// While another process holds the lock, the main loop waits for it once per
// store, for the first change, and never again: not at later changes, not at
// the kept-changes timer's tries, not at a read that finds a damaged file.
// The waits are counted, not timed, so a busy machine cannot blur them.
TEST(FileDefaults, WhileTheLockIsHeldTheMainLoopWaitsForItOnlyOnce) {
    TempDir dir;
    const auto standardFile = dir / "standard.json";
    const auto sharedFile = dir / "shared.json";
    writeText(dir / "damaged.json", "{not json");
    SettingsLockHolder other(standardFile);
    ASSERT_TRUE(other.holding());
    FileDefaults standard(standardFile);
    FileDefaults shared(sharedFile);
    FileDefaults damaged(dir / "damaged.json");
    ManualClock clock;
    ManualScheduler scheduler(clock);
    KeptChangesWriter writer(scheduler, {&standard, &shared});
    const auto waits = [&] { return std::vector<int>{standard.lockWaits(), shared.lockWaits(), damaged.lockWaits()}; };

    standard.set("a", DefaultsValue(0));
    shared.set("a", DefaultsValue(0));
    // The shared store waits as well, since both files sit in the folder whose lock is held.
    EXPECT_EQ(waits(), (std::vector<int>{1, 1, 0})) << "the first change of each store";
    // Twenty more changes of each, and twenty of the timer's tries.
    for (int i = 1; i <= 20; ++i) {
        standard.set("a", DefaultsValue(i));
        shared.set("a", DefaultsValue(i));
    }
    scheduler.runPending();
    ASSERT_TRUE(writer.retrying());
    for (int i = 0; i < 20; ++i) scheduler.advance(KeptChangesWriter::interval);
    EXPECT_EQ(waits(), (std::vector<int>{1, 1, 0})) << "40 changes and 20 tries of two stores";
    // The damaged file reads as empty, but setting it aside waits for the lock, so no .corrupt
    // sibling appears until the lock is released.
    EXPECT_TRUE(damaged.snapshot().empty());
    EXPECT_EQ(waits(), (std::vector<int>{1, 1, 0})) << "a read of a damaged file";
    EXPECT_FALSE(anyCorruptSibling(dir / "damaged.json"));

    ASSERT_TRUE(other.release());
    // One more timer interval after the release is enough to write both kept changes.
    scheduler.advance(KeptChangesWriter::interval);
    EXPECT_FALSE(writer.retrying());
    // Only the last of the 21 values, 20, reaches each file.
    EXPECT_EQ(FileDefaults(standardFile).integer("a"), 20);
    EXPECT_EQ(FileDefaults(sharedFile).integer("a"), 20);
    EXPECT_TRUE(damaged.snapshot().empty());
    EXPECT_TRUE(anyCorruptSibling(dir / "damaged.json"));
}

TEST(FileDefaults, TheSettingsFolderIsMadePrivateButALinkedFolderOfTheUsersKeepsItsMode) {
    for (const bool linked : {false, true}) {
        TempDir dir;
        const auto own = dir / "dotfiles";
        fs::create_directories(dir / "config");
        fs::create_directory(own);
        ::chmod(own.c_str(), 0755);
        if (linked) {
            // The settings folder is either a link to the user's folder or the folder itself,
            // moved into place with mode 0755.
            fs::create_directory_symlink(own, dir / "config" / "pellomar-kit");
        } else {
            fs::rename(own, dir / "config" / "pellomar-kit");
        }
        const int failedCheck = inChildProcess([&] {
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            const auto store = FileDefaults::openSuite("suite");
            if (!store || !store->trySet("k", DefaultsValue(1))) return 1;
            return 0;
        });
        EXPECT_EQ(failedCheck, 0) << linked;
        struct stat st {};
        ASSERT_EQ(::stat((dir / "config" / "pellomar-kit").c_str(), &st), 0);
        // openSuite tightens a real folder to 0700 but leaves the mode of a folder reached through
        // a link, here 0755.
        EXPECT_EQ(st.st_mode & 07777, linked ? 0755u : 0700u) << linked;
        EXPECT_EQ(FileDefaults(dir / "config" / "pellomar-kit" / "suite.json").integer("k"), 1) << linked;
    }
}

TEST(FileDefaults, AValueThatWouldNotReadBackIsRefusedAndChangesNothing) {
    DefaultsValue deep(1);
    // deep has 101 levels, the integer wrapped in 100 lists, and is refused; deepest below has 100
    // levels and is stored, so the limit falls between the two.
    for (int i = 0; i < 100; ++i) deep = DefaultsValue(DefaultsValue::List{deep});
    struct Case {
        const char* name;
        std::string key;
        DefaultsValue value;
    };
    const Case cases[] = {
        {"NaN", "k", DefaultsValue(std::nan(""))},
        {"infinite date", "k", DefaultsValue(DefaultsDate{INFINITY})},
        {"infinity in a list", "k", DefaultsValue(DefaultsValue::List{DefaultsValue(-INFINITY)})},
        {"text not UTF-8", "k", DefaultsValue(std::string("caf\xe9"))},
        {"key not UTF-8", std::string("\xff"), DefaultsValue(1)},
        {"dictionary key not UTF-8", "k", DefaultsValue(DefaultsValue::Dictionary{{std::string("\xc3"), DefaultsValue(1)}})},
        {"nested too deep", "k", deep},
        {"suite too large", "k", DefaultsValue(std::string(4096, 'x'))},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir / "suite.json";
        // A maxBytes of 2048 makes the 4096-character text too large for the suite.
        FileDefaults store(file, FileDefaultsLimits{.maxBytes = 2048});
        ASSERT_TRUE(store.trySet("ok", DefaultsValue(1)));
        const std::string before = readText(file);
        EXPECT_FALSE(store.trySet(c.key, c.value)) << c.name;
        store.set(c.key, c.value);  // the plain form neither throws nor stores
        EXPECT_EQ(readText(file), before) << c.name;
        // Only ok remains: a refused value changes neither the file nor the object's view.
        EXPECT_EQ(store.snapshot().size(), 1u) << c.name;
        // Later writes of other keys still work, and what was written reads back.
        EXPECT_TRUE(store.trySet("later", DefaultsValue(2))) << c.name;
        EXPECT_EQ(FileDefaults(file).snapshot().size(), 2u) << c.name;
    }
    // Just within the limits is stored.
    TempDir dir;
    FileDefaults store(dir / "suite.json");
    DefaultsValue deepest(1);
    for (int i = 1; i < 100; ++i) deepest = DefaultsValue(DefaultsValue::List{deepest});
    EXPECT_TRUE(store.trySet("deep", deepest));
    EXPECT_EQ(FileDefaults(dir / "suite.json").object("deep"), deepest);
}

TEST(FileDefaults, ANestingBombIsSetAsideNotACrash) {
    TempDir dir;
    const auto file = dir / "suite.json";
    std::string bomb = R"({"format":1,"values":{"k":)";
    // 20000 nested tagged arrays, far deeper than any value may be: the file must be set aside
    // rather than crash the reader.
    constexpr int levels = 20000;
    for (int i = 0; i < levels; ++i) bomb += R"({"array":[)";
    bomb += R"({"int":1})";
    for (int i = 0; i < levels; ++i) bomb += "]}";
    bomb += "}}";
    writeText(file, bomb);
    FileDefaults store(file);
    EXPECT_TRUE(store.snapshot().empty());
    EXPECT_EQ(readText(file.string() + ".corrupt"), bomb);
    // Once the bad file is set aside, the key can be written afresh.
    EXPECT_TRUE(store.trySet("k", DefaultsValue(1)));
}

TEST(FileDefaults, OldTemporaryFilesOfAKilledWriterAreSweptWhenTheSuiteOpens) {
    ScopedXdgHome home;
    const auto file = FileDefaults::pathForSuite("sweep");
    fs::create_directories(file.parent_path());
    const auto folder = file.parent_path();
    // temporaryPrefix gives the name prefix of a write's temporary files for a given suite file;
    // the other.json prefix belongs to another suite.
    const std::string prefix = FileSystem::temporaryPrefix(file.filename().string());
    for (const auto& name :
         {prefix + "old", prefix + "fresh", FileSystem::temporaryPrefix("other.json") + "old", std::string("unrelated")})
        writeText(folder / name, "x");
    // Access and modification times are set ten minutes back. Of the files made old, the sweep may
    // remove only this suite's temporary file; another suite's temporary file and the unrelated
    // name stay, as does the fresh one.
    const timeval old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    for (const auto& name : {prefix + "old", FileSystem::temporaryPrefix("other.json") + "old", std::string("unrelated")})
        ASSERT_EQ(::utimes((folder / name).c_str(), old), 0);

    ASSERT_TRUE(FileDefaults::openSuite("sweep"));
    EXPECT_FALSE(fs::exists(folder / (prefix + "old")));
    EXPECT_TRUE(fs::exists(folder / (prefix + "fresh")));  // perhaps a write under way
    EXPECT_TRUE(fs::exists(folder / (FileSystem::temporaryPrefix("other.json") + "old")));
    EXPECT_TRUE(fs::exists(folder / "unrelated"));
}

TEST(AppGroup, EachReadIsANewStoreOverTheSameSuite) {
    ScopedXdgHome home;
    auto a = AppGroup::defaults();
    auto b = AppGroup::defaults();
    // Two calls give two objects, yet a write through one reads back through the other.
    EXPECT_NE(a.get(), b.get());
    a->set("tool.shelf.enabled", DefaultsValue(false));
    EXPECT_EQ(b->boolean("tool.shelf.enabled"), false);
    EXPECT_EQ(AppGroup::id(), "PELLOMAR01.org.pellomar.Kit");
    // The program's own settings are a different suite.
    EXPECT_FALSE(AppGroup::standardDefaults()->contains("tool.shelf.enabled"));
}

TEST(AppGroup, ContainerIsAPrivateFolderAndIsRefusedWhenItIsALink) {
    ScopedXdgHome home;
    auto container = AppGroup::containerPath();
    ASSERT_TRUE(container);
    struct stat st {};
    ASSERT_EQ(::stat(container->c_str(), &st), 0);
    // The container is made with owner-only access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove(*container);
    fs::create_directory(home.path() / "elsewhere");
    // A link at the container's path, even one to a folder of the user's, makes containerPath give
    // none.
    fs::create_directory_symlink(home.path() / "elsewhere", *container);
    EXPECT_EQ(AppGroup::containerPath(), std::nullopt);
}

}  // namespace
