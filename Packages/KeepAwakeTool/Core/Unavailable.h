#pragma once
#include "KeepAwakeTool/Core/PowerAssertionProvider.h"
#include "KeepAwakeTool/Core/RunningAppsProvider.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Scheduler.h"

// Stands in where this build or session offers no way to keep the computer
// awake: every request is refused (answered later, as the port promises),
// so the tool shows its refusal instead of pretending.
class NoPowerAssertions final : public PowerAssertionProvider {
public:
    explicit NoPowerAssertions(Scheduler& scheduler) : scheduler_(scheduler) {}
    void acquire(PowerAssertionKind, const std::string&, Completion done) override {
        Log(LogCategory::keepAwake).error("Power assertion refused, %s", "no inhibit service in this session");
        scheduler_.post([done = std::move(done)] { done(std::nullopt); });
    }
    void release(AssertionID) override {}

private:
    Scheduler& scheduler_;
};

// Stands in where the running applications cannot be listed: none run.
class NoRunningApps final : public RunningAppsProvider {
public:
    bool isRunning(const std::string&) const override { return false; }
    std::vector<WatchedApp> running() const override { return {}; }
};
