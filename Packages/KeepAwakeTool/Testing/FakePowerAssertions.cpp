/*
 * Records each acquire and release as text, then either parks the completion in waiting_ or
 * settles it through answer_, which numbers granted assertions, adds them to held and posts the
 * completion to the scheduler so it never runs inside acquire.
 */
#include "KeepAwakeTool/Testing/FakePowerAssertions.h"

namespace {
const char* name(PowerAssertionKind kind) {
    return kind == PowerAssertionKind::system ? "system" : "display";
}
}  // namespace

void FakePowerAssertions::acquire(PowerAssertionKind kind, const std::string& reason, Completion done) {
    calls.push_back(std::string("acquire ") + name(kind));
    reasons.push_back(reason);
    if (answer == Answer::wait) {
        waiting_.emplace_back(kind, std::move(done));
        return;
    }
    answer_(kind, answer == Answer::grant, std::move(done));
}

void FakePowerAssertions::answer_(PowerAssertionKind, bool grant, Completion done) {
    std::optional<AssertionID> id;
    if (grant) {
        // Ids come from a counter starting at 1, so the first grant is 1 and the next 2, as in the
        // tests' "release 1".
        id = next_++;
        held.insert(*id);
    }
    scheduler_.post([done = std::move(done), id] { done(id); });
}

void FakePowerAssertions::answerWaiting(bool grant) {
    auto list = std::move(waiting_);
    waiting_.clear();
    for (auto& [kind, done] : list) answer_(kind, grant, std::move(done));
}

void FakePowerAssertions::release(AssertionID id) {
    calls.push_back("release " + std::to_string(id));
    held.erase(id);
}
