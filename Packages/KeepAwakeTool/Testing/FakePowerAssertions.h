#pragma once
#include <set>
#include <string>
#include <vector>

#include "KeepAwakeTool/Core/PowerAssertionProvider.h"
#include "PellomarCore/Core/Scheduler.h"

// Power assertions for tests: grants, refuses or keeps a request waiting as
// the test says, answers through the scheduler (never from within acquire),
// and records every call in order as "acquire system", "acquire display",
// "release 3". An assertion can be lost as when its service goes away.
class FakePowerAssertions final : public PowerAssertionProvider {
public:
    enum class Answer { grant, refuse, wait };

    explicit FakePowerAssertions(Scheduler& scheduler) : scheduler_(scheduler) {}

    void acquire(PowerAssertionKind kind, const std::string& reason, Completion done) override;
    void release(AssertionID id) override;

    // Answers the requests kept waiting, oldest first.
    void answerWaiting(bool grant);
    // The service behind an assertion went away: it no longer holds.
    void lose(AssertionID id) {
        held.erase(id);
        lost(id);
    }

    Answer answer = Answer::grant;
    std::vector<std::string> calls;
    std::vector<std::string> reasons;
    std::set<AssertionID> held;
    std::size_t waiting() const { return waiting_.size(); }

private:
    void answer_(PowerAssertionKind kind, bool grant, Completion done);
    Scheduler& scheduler_;
    std::vector<std::pair<PowerAssertionKind, Completion>> waiting_;
    AssertionID next_ = 1;
};
