/*
 * Drives GlobalHotKey through a FakeHotKeyBackend installed with BackendScope. Tests register
 * shortcuts, press combinations through the backend, and read back registration, taken state, fire
 * counts and log records. The backend's heldElsewhere, failing and unknownKeys sets choose which
 * failure a registration meets, and its counters show how many calls reached it. GlobalHotKey
 * keeps class-wide state, a suspended flag and a table of active keys, so the fixture unregisters
 * every key it made and resumes if still suspended, leaving that state empty for the next test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Testing/FakeHotKeyBackend.h"

namespace {

using M = Shortcut::Modifiers;

// Key code 1 is also the code the unknown-key case puts in unknownKeys, so registering this
// shortcut meets that failure.
const Shortcut controlOptionS{1, M::control | M::option};
const Shortcut commandF5{96, M::command};
const Shortcut shiftCommandLeft{123, M::shift | M::command};

// Installs a fake hot-key service and captures the log; every key made through
// it is unregistered afterwards, so the class-wide table is empty between tests.
class HotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is already installed by the backendScope member, which is set up when the
        // fixture is constructed, before SetUp runs.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r); });
    }
    void TearDown() override {
        // Keys are held only weakly, so the fixture never keeps a key alive; keys already gone
        // fail to lock and are skipped.
        for (auto& weak : made)
            if (auto key = weak.lock()) key->unregister();
        if (GlobalHotKey::isSuspended()) GlobalHotKey::resumeAll();
        Log::setSink({});
    }
    std::shared_ptr<GlobalHotKey> key(int* fired) {
        auto k = GlobalHotKey::make([fired] { ++*fired; });
        made.push_back(k);
        return k;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : logged) out.push_back(r.message);
        return out;
    }

    // backend is declared before backendScope, so the scope is destroyed first, while the backend
    // it installed still exists.
    FakeHotKeyBackend backend;
    GlobalHotKey::BackendScope backendScope{&backend};
    std::vector<LogRecord> logged;
    std::vector<std::weak_ptr<GlobalHotKey>> made;
};

TEST_F(HotKeys, ARegisteredKeyFiresItsActionAndUnregisterGivesItBack) {
    int fired = 0;
    auto k = key(&fired);
    k->registerShortcut(controlOptionS);
    EXPECT_TRUE(k->isRegistered());
    // press returns whether a registered key took the combination; false means the press would
    // pass on to other programs.
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
    k->unregister();
    EXPECT_FALSE(k->isRegistered());
    // Unregister clears the shortcut, whereas a taken registration keeps it.
    EXPECT_FALSE(k->shortcut().has_value());
    EXPECT_FALSE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(logged.empty());
}

TEST_F(HotKeys, ATakenCombinationReadsAsTakenIsLoggedAndUnregisterClearsIt) {
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(controlOptionS));
    int fired = 0;
    auto k = key(&fired);
    std::vector<bool> changes;
    // Only changes of the taken state reach this handler; a repeated taken registration adds
    // nothing.
    Subscription sub = k->isTakenChanged.connect([&](bool taken) { changes.push_back(taken); });

    k->registerShortcut(controlOptionS);
    EXPECT_TRUE(k->isTaken());
    EXPECT_FALSE(k->isRegistered());
    EXPECT_EQ(k->shortcut(), controlOptionS);  // kept, to be tried again later
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message,
              "Shortcut not registered: the key combination is grabbed by another program (X error BadAccess)");
    EXPECT_EQ(logged[0].category, "HotKey");
    EXPECT_EQ(logged[0].subsystem, "org.pellomar.Kit");
    EXPECT_EQ(logged[0].level, LogRecord::Level::error);

    // A second registration of the same taken combination is tried and logged again, but the taken
    // state does not change, so no notification is sent.
    k->registerShortcut(controlOptionS);  // still taken: tried and logged again, no change to observe
    EXPECT_EQ(logged.size(), 2u);
    k->unregister();
    EXPECT_FALSE(k->isTaken());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(HotKeys, OtherFailuresAreLoggedWithTheirStatusAndDoNotReadAsTaken) {
    struct Case {
        const char* name;
        bool withBackend;
        std::function<void(FakeHotKeyBackend&)> setUp;
        const char* message;
    };
    const std::vector<Case> cases{
        {"unknown key", true, [](FakeHotKeyBackend& b) { b.unknownKeys.insert(1); },
         "Shortcut not registered: the key is not on this keyboard's keymap"},
        {"refused", true, [](FakeHotKeyBackend& b) { b.failing.insert(FakeHotKeyBackend::combination(controlOptionS)); },
         "Shortcut not registered: no key grab is possible here (no X display, or the X server refused the grab)"},
        {"no backend", false, [](FakeHotKeyBackend&) {},
         "Shortcut not registered: no key grab is possible here (no X display, or the X server refused the grab)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHotKeyBackend other;
        // Each case installs its own backend, or none when withBackend is false.
        GlobalHotKey::BackendScope scope(c.withBackend ? &other : nullptr);
        c.setUp(other);
        // Only this case's log lines are compared, not those of earlier cases.
        logged.clear();
        int fired = 0;
        auto k = key(&fired);
        k->registerShortcut(controlOptionS);
        EXPECT_FALSE(k->isTaken());
        EXPECT_FALSE(k->isRegistered());
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        k->unregister();
    }
}

TEST_F(HotKeys, RegisteringWhileSuspendedWaitsForResume) {
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(controlOptionS));
    int fired = 0;
    auto k = key(&fired);
    k->registerShortcut(controlOptionS);
    ASSERT_TRUE(k->isTaken());

    GlobalHotKey::suspendAll();
    // While suspended, the new shortcut is stored but not sent to the backend, and the taken state
    // still describes the old combination.
    k->registerShortcut(commandF5);
    EXPECT_FALSE(backend.isRegistered(commandF5));
    EXPECT_TRUE(k->isTaken());  // keeps its former value until the key is really registered
    EXPECT_EQ(k->shortcut(), commandF5);

    // Resume registers the stored shortcut, and the taken state clears once the backend accepts
    // it.
    GlobalHotKey::resumeAll();
    EXPECT_TRUE(backend.isRegistered(commandF5));
    EXPECT_FALSE(k->isTaken());
    EXPECT_TRUE(backend.press(commandF5));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeys, SuspendedKeysDoNotFireAndFireAgainAfterResume) {
    int fired = 0;
    auto k = key(&fired);
    k->registerShortcut(controlOptionS);
    GlobalHotKey::suspendAll();
    // A suspended key does not take the press, but it keeps its shortcut for resume.
    EXPECT_FALSE(backend.press(controlOptionS));  // the press goes to the program in front
    EXPECT_EQ(k->shortcut(), controlOptionS);
    GlobalHotKey::resumeAll();
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeys, ResumeTriesATakenCombinationAgain) {
    backend.heldElsewhere.insert(FakeHotKeyBackend::combination(controlOptionS));
    int fired = 0;
    auto k = key(&fired);
    k->registerShortcut(controlOptionS);
    ASSERT_TRUE(k->isTaken());
    // The combination is freed while registration has failed; only the resume that follows tries
    // it again.
    backend.heldElsewhere.clear();  // the other program gave it up
    GlobalHotKey::suspendAll();
    GlobalHotKey::resumeAll();
    EXPECT_FALSE(k->isTaken());
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeys, KeysNeverFireEachOthersActions) {
    int firedA = 0, firedB = 0;
    auto a = key(&firedA);
    auto b = key(&firedB);
    EXPECT_NE(a->id(), b->id());
    EXPECT_NE(a->id(), 0u);
    b->registerShortcut(commandF5);
    for (int i = 0; i < 5; ++i) {
        // Key a alternates between two shortcuts and always ends on controlOptionS. Each change
        // gives the old registration back, so at the end the backend holds two registrations: a's
        // and b's.
        a->registerShortcut(i % 2 ? controlOptionS : shiftCommandLeft);
        a->registerShortcut(controlOptionS);  // the same again: given back, then registered anew
    }
    EXPECT_EQ(backend.registrations.size(), 2u);
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_TRUE(backend.press(commandF5));
    EXPECT_FALSE(backend.press(shiftCommandLeft));
    EXPECT_EQ(firedA, 1);
    EXPECT_EQ(firedB, 1);
    // Identifiers that no key holds, 0 and one far above b's, must fire nothing; the total stays
    // at the two real presses.
    backend.deliver(0);  // identifiers start at 1
    backend.deliver(b->id() + 1000);
    EXPECT_EQ(firedA + firedB, 2);
    // However many registrations are made, the backend's event handler is installed only once.
    EXPECT_EQ(backend.handlerInstalls, 1);
}

TEST_F(HotKeys, SuspendAndResumeWithNoKeysOnlyFlipTheFlag) {
    GlobalHotKey::suspendAll();
    EXPECT_TRUE(GlobalHotKey::isSuspended());
    GlobalHotKey::resumeAll();
    EXPECT_FALSE(GlobalHotKey::isSuspended());
    // With no keys, suspend and resume make no backend calls at all.
    EXPECT_EQ(backend.registerCalls + backend.unregisterCalls + backend.handlerInstalls, 0);
}

TEST_F(HotKeys, ARegisteredKeyOutlivesItsOwnersReferenceUntilUnregistered) {
    int fired = 0;
    std::weak_ptr<GlobalHotKey> weak;
    {
        auto k = key(&fired);
        weak = k;
        k->registerShortcut(controlOptionS);
    }
    // The active table keeps a registered key alive after the test's own reference is dropped.
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
    weak.lock()->unregister();
    // Unregister removes the key from the table, so its last owner goes and the weak reference
    // expires.
    EXPECT_TRUE(weak.expired());
}

TEST_F(HotKeys, AnActionMayUnregisterItsOwnKey) {
    // The action reaches its key through a weak reference, so the action does not keep its own key
    // alive.
    auto self = std::make_shared<std::weak_ptr<GlobalHotKey>>();
    int fired = 0;
    auto k = GlobalHotKey::make([self, &fired] {
        ++fired;
        if (auto me = self->lock()) me->unregister();
    });
    *self = k;
    made.push_back(k);
    k->registerShortcut(controlOptionS);
    // Only the active table holds the key now, so the action's unregister releases it while the
    // action is still running.
    k.reset();  // only the active table holds the key now
    EXPECT_TRUE(backend.press(controlOptionS));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(self->expired());
    EXPECT_FALSE(backend.press(controlOptionS));
}

TEST_F(HotKeys, ReplacingTheBackendGivesRegistrationsBack) {
    int fired = 0;
    auto k = key(&fired);
    k->registerShortcut(controlOptionS);
    FakeHotKeyBackend next;
    GlobalHotKey::BackendScope scope(&next);
    // Installing another backend gives the old backend's registrations back and leaves the key
    // unregistered.
    EXPECT_TRUE(backend.registrations.empty());
    EXPECT_FALSE(k->isRegistered());
    GlobalHotKey::suspendAll();
    // Resume registers the key again, now with the new backend, which then takes the press.
    GlobalHotKey::resumeAll();
    EXPECT_TRUE(next.press(controlOptionS));
    EXPECT_EQ(fired, 1);
}

}  // namespace
