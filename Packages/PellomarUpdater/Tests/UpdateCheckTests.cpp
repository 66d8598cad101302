#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarUpdater/Core/UpdateCheck.h"
#include "PellomarUpdater/Testing/FakeHttpTransport.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"

namespace {

const std::string manifestURL = "https://pellomar.example/pellomarkit/updates.json";

std::string payloadFor(std::int64_t build) {
    return nlohmann::json{{"product", "org.pellomar.Kit"},  {"build", build}, {"version", "1." + std::to_string(build)},
                          {"sha256", std::string(64, 'a')}, {"size", 1000},   {"url", "https://pellomar.example/kit.tar"}}
        .dump();
}

std::string describe(const UpdateCheck::Result& result) {
    if (auto* error = std::get_if<UpdateCheck::CheckError>(&result))
        return *error == UpdateCheck::CheckError::network ? "network" : "not configured";
    const auto& decision = std::get<Updater::Decision>(result);
    if (auto* release = std::get_if<Updater::Release>(&decision)) return "update " + std::to_string(release->build);
    if (auto* rejected = std::get_if<Updater::Rejected>(&decision)) return rejected->reason;
    return "up to date";
}

struct Fixture {
    ManifestSigner signer;
    FakeHttpTransport transport;
    MemoryDefaults defaults;
    ManualClock clock;
    std::unique_ptr<UpdateCheck> checker = make(signer.publicKeyB64());

    std::unique_ptr<UpdateCheck> make(std::string key, std::int64_t build = 120, std::string url = manifestURL) {
        UpdaterConfig config{
            "Pellomar Kit", "org.pellomar.Kit", "Pellomar Kit", std::move(url), {"pellomar.example", "www.pellomar.example"},
            std::move(key), "PELLOMAR01"};
        return std::make_unique<UpdateCheck>(Updater(config), transport, defaults, clock,
                                             UpdateCheck::RunningProgram{build, {12, 0, 0}});
    }
    void serve(std::int64_t build) { transport.server[manifestURL] = {200, signer.envelope(payloadFor(build))}; }
    std::string check() {
        std::string outcome = "none";
        checker->check([&](const UpdateCheck::Result& result) { outcome = describe(result); });
        transport.deliver();
        return outcome;
    }
};

TEST(UpdateCheck, WithoutAKeyNothingIsSent) {
    Fixture f;
    f.checker = f.make("");
    EXPECT_EQ(f.check(), "not configured");
    EXPECT_TRUE(f.transport.requests.empty());
}

// The manifest's own address follows the rule of every address the updater loads.
TEST(UpdateCheck, AManifestAddressTheUpdaterMayNotLoadIsNeverFetched) {
    for (const std::string url : {"http://pellomar.example/u.json", "https://pellomar.example:8443/u.json",
                                  "https://other.example/u.json", "https://user@pellomar.example/u.json", "pellomar.example"}) {
        Fixture f;
        f.checker = f.make(f.signer.publicKeyB64(), 120, url);
        f.transport.server[url] = {200, f.signer.envelope(payloadFor(121))};
        EXPECT_EQ(f.check(), "not configured") << url;
        EXPECT_TRUE(f.transport.requests.empty()) << url;
    }
}

TEST(UpdateCheck, TheRequestIsAGuardedGetOfTheManifest) {
    Fixture f;
    f.serve(121);
    EXPECT_EQ(f.check(), "update 121");
    ASSERT_EQ(f.transport.requests.size(), 1u);
    EXPECT_EQ(f.transport.requests[0].url, manifestURL);
    EXPECT_EQ(f.transport.requests[0].userAgent, "Pellomar Kit Updater");
    EXPECT_EQ(f.transport.requests[0].timeout, std::chrono::seconds(15));
    EXPECT_EQ(f.transport.requests[0].wallTime, std::chrono::seconds(30)) << "bounded as a whole, not only between bytes";
}

TEST(UpdateCheck, FailedTransfersFailAsNetworkAndLeaveTheLastCheck) {
    struct Case {
        const char* name;
        FakeHttpTransport::Answer answer;
        std::map<std::string, FakeHttpTransport::Answer> more;
        std::string outcome;
    };
    ManifestSigner signer;
    const std::string envelope = signer.envelope(payloadFor(121));
    const std::string other = "https://www.pellomar.example/u.json";
    const std::vector<Case> cases = {
        {"304", {304, envelope}, {}, "network"},
        {"404", {404, envelope}, {}, "network"},
        {"redirect to an allowed host", {301, "", other}, {{other, {200, envelope}}}, "update 121"},
        {"redirect to another host",
         {302, "", "https://evil.example/u.json"},
         {{"https://evil.example/u.json", {200, envelope}}},
         "network"},
        {"redirect to http",
         {302, "", "http://pellomar.example/u.json"},
         {{"http://pellomar.example/u.json", {200, envelope}}},
         "network"},
        {"announced 70,000 bytes", {200, envelope, "", 70'000}, {}, "network"},
        {"unannounced 65,537 bytes", {200, std::string(65'537, ' '), "", -1}, {}, "network"},
        {"short of what it announced", {200, envelope, "", 10}, {}, "update 121"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.checker = f.make(signer.publicKeyB64());
        f.defaults.set(UpdateCheck::lastCheckKey, DefaultsValue(DefaultsDate{5}));
        f.transport.server = c.more;
        f.transport.server[manifestURL] = c.answer;
        EXPECT_EQ(f.check(), c.outcome) << c.name;
        if (c.outcome == "network") {
            EXPECT_EQ(f.defaults.date(UpdateCheck::lastCheckKey), DefaultsDate{5}) << c.name;
            EXPECT_EQ(f.defaults.integer(UpdateCheck::highestSeenBuildKey), std::nullopt) << c.name;
        }
    }
}

TEST(UpdateCheck, AnAnnouncedOversizeIsRefusedBeforeItsBodyIsReadAndExactly64KiBIsDecided) {
    Fixture f;
    f.transport.server[manifestURL] = {200, std::string(70'000, ' '), "", 70'000};
    EXPECT_EQ(f.check(), "network");
    EXPECT_EQ(f.transport.bodiesRead, 0);

    std::string envelope = f.signer.envelope(payloadFor(121));
    envelope.insert(envelope.size() - 1, std::string(Updater::maxManifestBytes - envelope.size(), ' '));
    f.transport.server[manifestURL] = {200, envelope, "", -1};
    EXPECT_EQ(f.check(), "update 121");
}

TEST(UpdateCheck, EveryArrivedManifestMovesTheLastCheckAndOnlyOffersRaiseTheHighestSeenBuild) {
    Fixture f;
    EXPECT_EQ(f.checker->lastCheck(), std::nullopt);
    f.clock.set(Clock::TimePoint(std::chrono::seconds(1'800'000'000)));
    f.transport.server[manifestURL] = {200, ManifestSigner().envelope(payloadFor(121))};
    EXPECT_EQ(f.check(), "manifest signature did not validate");
    EXPECT_EQ(f.checker->lastCheck(), f.clock.now()) << "a rejected manifest is not retried at once";
    EXPECT_EQ(f.defaults.integer(UpdateCheck::highestSeenBuildKey), std::nullopt);

    f.serve(121);
    EXPECT_EQ(f.check(), "update 121");
    EXPECT_EQ(f.defaults.integer(UpdateCheck::highestSeenBuildKey), 121);
    f.serve(130);
    EXPECT_EQ(f.check(), "update 130");
    f.serve(125);
    EXPECT_EQ(f.check(), "manifest is older than one already seen (125 < 130)");
    EXPECT_EQ(f.defaults.integer(UpdateCheck::highestSeenBuildKey), 130);

    f.checker = f.make(f.signer.publicKeyB64(), 130);
    f.serve(130);
    EXPECT_EQ(f.check(), "up to date") << "after the program itself was updated";
}

TEST(UpdateCheck, AnAnswerForACheckThatIsGoneIsDropped) {
    Fixture f;
    f.serve(121);
    bool called = false;
    f.checker->check([&](const UpdateCheck::Result&) { called = true; });
    f.checker.reset();
    f.transport.deliver();
    EXPECT_FALSE(called);
}

}  // namespace
