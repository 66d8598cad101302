/*
 * Tests of SettingsApplier run against fakes: FakePreferences records values, calls and
 * synchronized domains; MemoryDefaults or BusyDefaults hold the stored snapshot; a ManualScheduler
 * runs posted work only when runPending is called. Each applier is built from HandySetting::all
 * with the home "/home/ann" and a translator that returns its text unchanged. A test stages
 * changes, applies or restores, and then checks the preferences, the stored snapshot text, the
 * changed signal and the last log message. BusyDefaults holds a tracked write open, so the tests
 * can place the store's answer before or after other applier calls, the end of the main loop or
 * the applier's destruction.
 */
#include <gtest/gtest.h>

#include <thread>

#include "HandySettingsTool/Core/SettingsApplier.h"
#include "HandySettingsTool/Testing/HandySettingsFakes.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Testing/ManualScheduler.h"

namespace {

// Keys that the tests read directly; the tests below show them written by the zipToTrash,
// hiddenFiles and pathBar settings.
const PreferenceKey zipKey{"com.apple.archiveutility", "dearchive-move-after"};
const PreferenceKey hiddenKey{"com.apple.finder", "AppleShowAllFiles"};
const PreferenceKey pathBarKey{"com.apple.finder", "ShowPathbar"};

struct Applier : ::testing::Test {
    Applier() {
        // The sink's lambda captures this, so the destructor clears the sink; otherwise a later
        // log call would write into this fixture's freed vector.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r.message); });
    }
    ~Applier() override { Log::setSink({}); }

    // Each call builds a new applier on the same prefs and defaults, so a second call acts as a
    // later launch that reads the snapshot an earlier apply stored.
    std::unique_ptr<SettingsApplier> make() {
        return std::make_unique<SettingsApplier>(HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }),
                                                 prefs, defaults, scheduler);
    }
    std::string storedText() {
        // The snapshot as text, or an empty string when none is stored.
        auto data = defaults.data(SettingsApplier::snapshotKey);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

    FakePreferences prefs;
    MemoryDefaults defaults;
    ManualClock clock;
    // Posted work runs only when a test calls runPending.
    ManualScheduler scheduler{clock};
    std::vector<std::string> logged;
};

// With nothing set, seven suggested settings are staged; here pathBar is already on, so 7 - 1 = 6.
// hiddenFiles is not suggested, so it is neither staged nor will be on.
TEST_F(Applier, FirstUseStagesTheSuggestedSettingsThatAreOff) {
    prefs.values.insert_or_assign(pathBarKey, PreferenceValue::flag(true));
    auto applier = make();
    EXPECT_EQ(applier->staged().size(), 6u);
    EXPECT_FALSE(applier->staged().contains("pathBar"));
    EXPECT_FALSE(applier->staged().contains("hiddenFiles"));
    EXPECT_TRUE(applier->willBeOn("extensions"));
    EXPECT_FALSE(applier->willBeOn("hiddenFiles"));
    // Staging back to the current state drops the change.
    applier->stage("extensions", false);
    EXPECT_FALSE(applier->staged().contains("extensions"));
    // pathBar is on already, so staging it on matches the current state and leaves nothing staged;
    // staging it off at 165 differs and is kept as false.
    applier->stage("pathBar", true);
    EXPECT_FALSE(applier->staged().contains("pathBar"));
    applier->stage("pathBar", false);
    EXPECT_EQ(applier->staged().at("pathBar"), false);
}

TEST_F(Applier, IsOnNowNeedsEveryWriteExactly) {
    auto applier = make();
    // An unknown id is never on.
    EXPECT_FALSE(applier->isOnNow("unknown"));
    // Both keys of newWindowHome are present, but the target holds a flag where the setting writes
    // text, and isOnNow needs each value to match exactly.
    prefs.values.insert_or_assign(PreferenceKey{"com.apple.finder", "NewWindowTarget"}, PreferenceValue::flag(true));
    prefs.values.insert_or_assign(PreferenceKey{"com.apple.finder", "NewWindowTargetPath"},
                                  PreferenceValue::text("file:///home/ann/"));
    EXPECT_FALSE(applier->isOnNow("newWindowHome"));  // a flag never equals the text "PfHm"
    prefs.values.insert_or_assign(PreferenceKey{"com.apple.finder", "NewWindowTarget"}, PreferenceValue::text("PfHm"));
    EXPECT_TRUE(applier->isOnNow("newWindowHome"));
}

// The snapshot covers the keys of every setting, not only the staged ones; a key with no value is
// kept as nullopt so a restore can remove it.
TEST_F(Applier, ApplyTakesOneSnapshotOfAllKeysAndWrites) {
    prefs.values.insert_or_assign(hiddenKey, PreferenceValue::text("odd"));  // a key of a setting that is not staged
    auto applier = make();
    applier->stage("hiddenFiles", false);  // matches now: nothing staged for it
    applier->apply();
    ASSERT_TRUE(applier->hasSnapshot());
    // Ten keys across all settings, with hiddenKey's odd value kept as it was found.
    EXPECT_EQ(applier->snapshot()->size(), 10u);
    EXPECT_EQ(applier->snapshot()->at(hiddenKey), PreferenceValue::text("odd"));
    EXPECT_EQ(applier->snapshot()->at(pathBarKey), std::nullopt);
    EXPECT_EQ(SettingsApplier::decode(storedText()), applier->snapshot());
    EXPECT_EQ(prefs.values.at(zipKey), PreferenceValue::text("~/.Trash"));
    // A multiset, so each of the four domains is synchronized exactly once per apply.
    EXPECT_EQ(prefs.synchronized, (std::multiset<std::string>{"NSGlobalDomain", "com.apple.finder", "com.apple.archiveutility",
                                                              "org.gtk.Settings.FileChooser"}));
    EXPECT_TRUE(applier->staged().empty());
    EXPECT_EQ(applier->revision(), 1);
    EXPECT_EQ(logged.back(), "Applied settings");

    // Turning off removes the keys; the snapshot is not taken again.
    const auto stored = storedText();
    applier->stage("pathBar", false);
    applier->apply();
    EXPECT_FALSE(prefs.values.contains(pathBarKey));
    // The stored text is byte for byte the same after the second apply.
    EXPECT_EQ(storedText(), stored);
}

// A settings store whose writes wait while another process holds its lock,
// until the test settles them as the store would once the lock frees.
struct BusyDefaults final : Defaults {
    MemoryDefaults store;
    std::optional<std::pair<std::string, DefaultsValue>> waiting;
    Settled settled;
    // A read of the key being written returns the waiting value, as if it were already stored.
    std::optional<DefaultsValue> object(const std::string& key) const override {
        if (waiting && waiting->first == key) return waiting->second;
        return store.object(key);
    }
    void set(const std::string& key, DefaultsValue value) override { store.set(key, value); }
    // The write never finishes here; its value and callback wait until the test calls settle.
    Outcome setTracked(const std::string& key, DefaultsValue value, Settled then) override {
        waiting.emplace(key, std::move(value));
        settled = std::move(then);
        return Outcome::waiting;
    }
    void remove(const std::string& key) override { store.remove(key); }
    std::map<std::string, DefaultsValue> snapshot() const override { return store.snapshot(); }
    // The lock frees: the waiting value is stored, or another process's newer one stands.
    void settle(bool stored) {
        // With stored false the waiting value is dropped and never reaches the store; the callback
        // runs on whichever thread calls settle.
        if (stored) store.set(waiting->first, waiting->second);
        waiting.reset();
        settled(stored);
    }
};

TEST_F(Applier, AnApplyWaitsForItsSnapshotToBeStoredAndAppliesNothingWithoutIt) {
    // The same timeline runs once with the write stored and once with it refused.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        BusyDefaults busy;
        FakePreferences fresh;
        SettingsApplier applier(HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }), fresh, busy,
                                scheduler);
        int changes = 0;
        auto counted = applier.changed.connect([&changes] { ++changes; });
        const auto staged = applier.staged();
        applier.apply();
        EXPECT_TRUE(applier.isWaiting());
        // The changed signal fires once, as the applier starts waiting.
        EXPECT_EQ(changes, 1);
        // Nothing changes that could not be put back, and nothing starts twice meanwhile.
        EXPECT_TRUE(fresh.calls.empty());
        EXPECT_FALSE(applier.hasSnapshot());
        // While the applier waits, a second apply is ignored, though staging is still accepted.
        applier.apply();
        applier.stage("hiddenFiles", true);
        EXPECT_EQ(applier.revision(), 0);
        // The store's answer comes from whichever thread wrote it: the apply goes on from the main loop.
        busy.settle(stored);
        // settle only posts the answer, so nothing is written to preferences until the scheduler
        // runs.
        EXPECT_TRUE(fresh.calls.empty());
        scheduler.runPending();
        EXPECT_FALSE(applier.isWaiting());
        EXPECT_EQ(applier.hasSnapshot(), stored);
        EXPECT_EQ(busy.store.contains(SettingsApplier::snapshotKey), stored);
        EXPECT_EQ(fresh.values.empty(), !stored);
        // The change staged during the wait (hiddenFiles) is applied together with the rest.
        if (stored) {
            // What was staged by then is applied.
            EXPECT_TRUE(fresh.values.contains(hiddenKey));
            EXPECT_TRUE(applier.staged().empty());
            EXPECT_EQ(applier.revision(), 1);
        } else {
            // On refusal every staged change is kept, including the one added during the wait, and
            // notApplied gives the reason.
            auto expected = staged;
            expected["hiddenFiles"] = true;
            EXPECT_EQ(applier.staged(), expected);
            EXPECT_EQ(applier.notApplied(), SettingsApplier::NotApplied::oldSettingsNotSaved);
            EXPECT_EQ(logged.back(), "The old settings could not be stored; nothing was applied");
        }
    }
    // An applier gone before the store answers is not called.
    BusyDefaults busy;
    auto gone = std::make_unique<SettingsApplier>(HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }),
                                                  prefs, busy, scheduler);
    gone->apply();
    ASSERT_TRUE(gone->isWaiting());
    // The applier is destroyed while its write waits; the posted answer that runPending then runs
    // must not reach it, so prefs stays untouched.
    gone.reset();
    busy.settle(true);
    scheduler.runPending();
    EXPECT_TRUE(prefs.calls.empty());
}

// Once the main loop has ended (the program quits), no posted news runs: the
// answer is acted on as it comes on the main thread (the quit's last write of
// the settings), and one that came before is acted on as the loop ends. One
// that comes on another thread waits for the applier to go.
TEST_F(Applier, AfterTheMainLoopTheAnswerIsActedOnWhereItComesOnTheMainThread) {
    // Four timings for the store's answer relative to mainLoopEnds; the loop's scheduler never
    // runs, so only direct handling or destruction can apply.
    enum class Answer { beforeTheEnd, onTheMainThread, onAnotherThread, afterTheLoopRunsAgain };
    for (const auto when :
         {Answer::beforeTheEnd, Answer::onTheMainThread, Answer::onAnotherThread, Answer::afterTheLoopRunsAgain}) {
        SCOPED_TRACE(int(when));
        BusyDefaults busy;
        FakePreferences fresh;
        ManualScheduler loop{clock};  // its posted news never runs
        auto applier = std::make_unique<SettingsApplier>(
            HandySetting::all("/home/ann", [](const char* t) { return std::string(t); }), fresh, busy, loop);
        applier->apply();
        ASSERT_TRUE(applier->isWaiting());
        // This answer is posted to a loop that never runs, so mainLoopEnds must act on it.
        if (when == Answer::beforeTheEnd) busy.settle(true);
        applier->mainLoopEnds();
        // mainLoopRuns goes back to posting answers, so the answer that follows waits just like
        // one from another thread.
        if (when == Answer::afterTheLoopRunsAgain) applier->mainLoopRuns();
        if (when == Answer::onTheMainThread || when == Answer::afterTheLoopRunsAgain) busy.settle(true);
        if (when == Answer::onAnotherThread) std::thread([&busy] { busy.settle(true); }).join();
        // Only an answer that came before the end or came on the main thread afterwards is applied
        // before the applier is reset.
        const bool appliedNow = when == Answer::beforeTheEnd || when == Answer::onTheMainThread;
        EXPECT_EQ(!fresh.values.empty(), appliedNow);
        EXPECT_EQ(applier->isWaiting(), !appliedNow);
        const auto synchronized = fresh.synchronized.size();
        // Destruction applies whatever was still waiting; the synchronize count at 311 shows that
        // an apply already made does not happen a second time.
        applier.reset();
        EXPECT_FALSE(fresh.values.empty()) << "made at the latest as the applier goes";
        if (appliedNow) {
            EXPECT_EQ(fresh.synchronized.size(), synchronized) << "once";
        }
    }
}

TEST_F(Applier, NothingStagedDoesNothing) {
    auto applier = make();
    // Every setting except zipToTrash is staged to its current state, so only zipToTrash stays
    // staged.
    for (const auto& s : applier->settings()) {
        if (s.id != "zipToTrash") applier->stage(s.id, applier->isOnNow(s.id));
    }
    applier->apply();
    prefs.calls.clear();
    // The first apply raised the revision to 1; an apply with nothing staged makes no calls and
    // leaves the revision at 1.
    applier->apply();  // nothing staged
    EXPECT_TRUE(prefs.calls.empty());
    EXPECT_EQ(applier->revision(), 1);

    // No snapshot is taken without something to apply.
    MemoryDefaults fresh;
    SettingsApplier idle(applier->settings(), prefs, fresh, scheduler);
    // Every setting is staged to its current state, so nothing is staged at all.
    for (const auto& s : idle.settings()) idle.stage(s.id, idle.isOnNow(s.id));
    idle.apply();
    EXPECT_FALSE(idle.hasSnapshot());
    EXPECT_FALSE(fresh.contains(SettingsApplier::snapshotKey));
}

TEST_F(Applier, RestorePutsBackTheSnapshotAndKeepsIt) {
    // The snapshot will hold hiddenFiles as true, and zip and pathBar as absent.
    prefs.values.insert_or_assign(hiddenKey, PreferenceValue::flag(true));
    auto applier = make();
    applier->apply();
    prefs.values.insert_or_assign(hiddenKey, PreferenceValue::flag(false));  // changed elsewhere after the first apply
    prefs.calls.clear();
    prefs.synchronized.clear();
    // A change staged before the restore is dropped by it, and zipKey is still removed.
    applier->stage("zipToTrash", false);
    applier->restoreSnapshot();
    EXPECT_EQ(prefs.values.at(hiddenKey), PreferenceValue::flag(true));
    EXPECT_FALSE(prefs.values.contains(zipKey));
    EXPECT_FALSE(prefs.values.contains(pathBarKey));
    EXPECT_EQ(prefs.synchronized.size(), 4u);
    EXPECT_TRUE(applier->staged().empty());
    EXPECT_EQ(logged.back(), "Restored the old settings");
    // The snapshot is kept after a restore, so a second restore puts back the same values.
    EXPECT_TRUE(applier->hasSnapshot());
    const auto after = prefs.values;
    applier->restoreSnapshot();
    EXPECT_EQ(prefs.values, after);

    // A later launch loads the snapshot and stages nothing.
    auto next = make();
    EXPECT_EQ(next->snapshot(), applier->snapshot());
    EXPECT_TRUE(next->staged().empty());
}

TEST_F(Applier, ApplyAndRestoreDoNothingWhileOneRuns) {
    auto applier = make();
    int nested = 0;
    bool stagedInside = false;
    // The hook runs in the middle of the first write; the apply and restore called there must not
    // raise the revision, which nested sums.
    prefs.duringSet = [&] {
        applier->stage("hiddenFiles", true);
        stagedInside = applier->staged().contains("hiddenFiles");  // staging still works
        const int before = applier->revision();
        applier->apply();
        applier->restoreSnapshot();
        nested += applier->revision() - before;
    };
    applier->apply();
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(stagedInside);
}

TEST_F(Applier, StoredSnapshotFormat) {
    // Each entry names a domain and key; a value is tagged "bool" or "string" holding "_0", and a
    // missing value or null both mean absent.
    const std::string text = R"([{"key":{"domain":"com.apple.finder","key":"ShowPathbar"},"value":{"bool":{"_0":true}}},)"
                             R"({"key":{"domain":"NSGlobalDomain","key":"K"}},)"
                             R"({"key":{"domain":"d","key":"S"},"value":{"string":{"_0":"x"}}},)"
                             R"({"key":{"domain":"d","key":"N"},"value":null}])";
    const auto decoded = SettingsApplier::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(pathBarKey), PreferenceValue::flag(true));
    EXPECT_EQ(decoded->at(PreferenceKey({"NSGlobalDomain", "K"})), std::nullopt);
    EXPECT_EQ(decoded->at(PreferenceKey({"d", "S"})), PreferenceValue::text("x"));
    EXPECT_EQ(decoded->at(PreferenceKey({"d", "N"})), std::nullopt);
    // Encoding a decoded snapshot and decoding it again gives the same map.
    EXPECT_EQ(SettingsApplier::decode(SettingsApplier::encode(*decoded)), decoded);

    // Rejected inputs: empty text, an object instead of an array, a non-object entry, a key
    // without a name, a value with no tag, one with two tags, a wrong type under "bool", and an
    // unknown tag.
    for (const char* bad : {
             "",
             "{}",
             "[1]",
             R"([{"key":{"domain":"d"}}])",
             R"([{"key":{"domain":"d","key":"k"},"value":{}}])",
             R"([{"key":{"domain":"d","key":"k"},"value":{"bool":{"_0":true},"string":{"_0":"x"}}}])",
             R"([{"key":{"domain":"d","key":"k"},"value":{"bool":{"_0":"yes"}}}])",
             R"([{"key":{"domain":"d","key":"k"},"value":{"int":{"_0":1}}}])",
         }) {
        EXPECT_EQ(SettingsApplier::decode(bad), std::nullopt) << bad;
    }
    // A key named twice keeps the last entry.
    const auto twice = SettingsApplier::decode(
        R"([{"key":{"domain":"d","key":"k"},"value":{"bool":{"_0":true}}},{"key":{"domain":"d","key":"k"}}])");
    ASSERT_TRUE(twice);
    // The second entry has no value, so the key ends absent.
    EXPECT_EQ(twice->at(PreferenceKey({"d", "k"})), std::nullopt);
}

TEST_F(Applier, UnreadableSnapshotIsSetAsideBeforeANewOneIsStored) {
    const std::string damaged = "not json";
    // Bytes that do not decode stand as the stored snapshot.
    defaults.set(SettingsApplier::snapshotKey, DefaultsValue::Data(damaged.begin(), damaged.end()));
    auto applier = make();
    EXPECT_FALSE(applier->hasSnapshot());
    // With no readable snapshot this counts as first use: with nothing set, all seven suggested
    // settings are staged.
    EXPECT_EQ(applier->staged().size(), 7u);
    applier->apply();
    // The new snapshot replaces the damaged one, and the damaged bytes are moved unchanged under
    // unreadableSnapshotKey.
    EXPECT_TRUE(SettingsApplier::decode(storedText()));
    const auto aside = defaults.data(SettingsApplier::unreadableSnapshotKey);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), damaged);
}

}  // namespace
