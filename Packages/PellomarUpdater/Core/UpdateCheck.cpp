/*
 * Runs one manifest check. check() refuses an unconfigured setup before sending anything.
 * Otherwise it fetches the manifest through the transport, with a guard that applies the updater's
 * own address rule to redirects, and hands a complete 200 answer to arrived(). arrived() decides
 * against the running build and the highest build seen so far, then stores the check time and any
 * higher release build in the defaults, which lastCheck() reads back. A shared flag, cleared by
 * the destructor, lets a late transport callback return without touching a destroyed check.
 */
#include "PellomarUpdater/Core/UpdateCheck.h"

#include <algorithm>

#include "PellomarCore/Core/Log.h"

namespace {
// Stored dates count from 1 January 2001, 00:00 UTC.
constexpr std::chrono::seconds referenceDateOffset{978'307'200};

// The updater logs under the program's reverse-DNS prefix followed by ".Updater".
std::string logSubsystem(const std::string& bundleID) {
    // Keeps the text before the second dot: "org.example.App" gives "org.example.Updater". With
    // one dot or none, the whole identifier is kept.
    const auto first = bundleID.find('.');
    const auto second = first == std::string::npos ? std::string::npos : bundleID.find('.', first + 1);
    return bundleID.substr(0, second) + ".Updater";
}
}  // namespace

void UpdateCheck::logRefusedManifestAddress(const UpdaterConfig& config) {
    if (!config.hasRefusedManifestAddress()) return;
    Log(LogCategory::updater, logSubsystem(config.bundleID))
        .error("The manifest address %s %s; updates are off", Updater::addressForLog(config.manifestURL),
               Updater::refusalForLog(config.manifestURL, config.allowedHosts));
}

UpdateCheck::UpdateCheck(Updater updater, HttpTransport& transport, Defaults& standardDefaults, const Clock& clock,
                         RunningProgram program)
    : updater_(std::move(updater)), transport_(transport), defaults_(standardDefaults), clock_(clock), program_(program) {}

UpdateCheck::~UpdateCheck() {
    *alive_ = false;
}

void UpdateCheck::check(std::function<void(const Result&)> done) {
    // The manifest's address passes the rule of every address the updater loads, before anything is sent.
    if (!updater_.config().isConfigured()) {
        logRefusedManifestAddress(updater_.config());
        done(CheckError::notConfigured);
        return;
    }
    HttpRequest request{updater_.config().manifestURL, updater_.config().productName + " Updater", timeout, wallTime};
    // The redirect rule captures its own copy of the updater, so it does not refer back to this
    // check.
    TransferGuard guard(Updater::maxManifestBytes, [updater = updater_](const auto& url) { return updater.isAllowed(url); });
    std::weak_ptr<bool> alive = alive_;
    transport_.get(request, std::move(guard), [this, alive, done = std::move(done)](std::optional<HttpResponse> response) {
        // The transport may answer after this check is destroyed; a dead or cleared token drops
        // the answer without calling done.
        if (auto token = alive.lock(); !token || !*token) return;
        // The transport enforces the cap too; a body over it is never decided on.
        if (!response || response->status != 200 || response->body.size() > Updater::maxManifestBytes) {
            done(CheckError::network);
            return;
        }
        done(arrived(response->body));
    });
}

UpdateCheck::Result UpdateCheck::arrived(const std::string& envelope) {
    // The highest build seen is never taken below the running one. With a stored 90 and a running
    // build of 100, 100 is used.
    const std::int64_t highestSeen = std::max(defaults_.integer(highestSeenBuildKey).value_or(0), program_.build);
    Updater::Decision decision = updater_.decide(envelope, program_.build, highestSeen, program_.system);
    // The check time is stored as fractional seconds past the reference date, and only after a
    // complete manifest arrived, whatever the decision.
    const auto sinceReference = std::chrono::duration<double>(clock_.now().time_since_epoch() - referenceDateOffset);
    defaults_.set(lastCheckKey, DefaultsValue(DefaultsDate{sinceReference.count()}));
    // Only a release above the highest seen raises the stored value, so this step never lowers it.
    if (const auto* release = std::get_if<Updater::Release>(&decision); release && highestSeen < release->build)
        defaults_.set(highestSeenBuildKey, DefaultsValue(release->build));
    if (const auto* rejected = std::get_if<Updater::Rejected>(&decision))
        Log(LogCategory::updater, logSubsystem(updater_.config().bundleID)).error("Update rejected: %s", rejected->reason);
    return decision;
}

std::optional<Clock::TimePoint> UpdateCheck::lastCheck() const {
    const auto stored = defaults_.date(lastCheckKey);
    if (!stored) return std::nullopt;
    // Adds the reference offset back and truncates to the clock's own tick.
    return Clock::TimePoint(std::chrono::duration_cast<Clock::TimePoint::duration>(
        std::chrono::duration<double>(stored->secondsSinceReferenceDate) + referenceDateOffset));
}
