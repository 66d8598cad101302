#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarUpdater/Core/HttpTransport.h"
#include "PellomarUpdater/Core/Updater.h"

// One check for an update: fetches the signed manifest through the transport,
// guarded against foreign redirects and oversized answers, decides on it, and
// keeps the two stored values the decisions need between checks. Main thread;
// the transfer itself does not block it.
class UpdateCheck {
public:
    static constexpr const char* lastCheckKey = "update.lastCheck";
    static constexpr const char* highestSeenBuildKey = "update.highestSeenBuild";
    static constexpr std::chrono::seconds timeout{15};
    // The whole transfer's bound: a server that trickles bytes never keeps a check going longer.
    static constexpr std::chrono::seconds wallTime{30};

    enum class CheckError { notConfigured, network };
    // Says in the log, once per call, that `config` has a manifest key but an
    // address the updater may not load (shown without any user name or password).
    static void logRefusedManifestAddress(const UpdaterConfig& config);
    using Result = std::variant<Updater::Decision, CheckError>;

    struct RunningProgram {
        std::int64_t build = 0;
        Updater::SystemVersion system;
    };

    UpdateCheck(Updater updater, HttpTransport& transport, Defaults& standardDefaults, const Clock& clock,
                RunningProgram program);
    ~UpdateCheck();

    const Updater& updater() const { return updater_; }
    // Fails at once with notConfigured without a public key or when the
    // manifest's address is not one the updater may load; nothing is sent then.
    // `done` is not called once this check is destroyed.
    void check(std::function<void(const Result&)> done);
    // When a manifest last arrived completely, whatever was decided on it.
    std::optional<Clock::TimePoint> lastCheck() const;

private:
    Result arrived(const std::string& envelope);

    Updater updater_;
    HttpTransport& transport_;
    Defaults& defaults_;
    const Clock& clock_;
    RunningProgram program_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
