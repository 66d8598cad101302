#include <gtest/gtest.h>

#include "LockWhenAwayTool/Core/DeviceID.h"
#include "LockWhenAwayTool/Core/DeviceScanner.h"
#include "LockWhenAwayTool/Testing/LockFakes.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {
using namespace std::chrono_literals;
using Status = ModelNumberRead::Status;

const std::string phone = "00000000-0000-0000-0000-000000000001";
const std::string watch = "00000000-0000-0000-0000-000000000002";

struct ScannerFixture : ::testing::Test {
    ManualClock wall;
    ManualScheduler scheduler{wall};
    ManualMonotonicClock clock{wall};
    FakeBleCentralFactory factory;
    DeviceScanner scanner{factory, scheduler, clock};
    std::vector<int> samples;

    ScannerFixture() {
        scanner.onSignal = [this](int rssi, auto) { samples.push_back(rssi); };
    }
    FakeBleCentral& poweredOn() {
        EXPECT_TRUE(scanner.hasCentral());
        factory.latest->report(BleState::poweredOn);
        return *factory.latest;
    }
    std::string id(int n) const {
        return "00000000-0000-0000-0000-0000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    }
};

TEST_F(ScannerFixture, CentralExistsOnlyWhileAJobIsOn) {
    EXPECT_FALSE(scanner.hasCentral());
    scanner.setWatching(true);  // no id: a central, but no scan and no timer
    auto& central = poweredOn();
    EXPECT_FALSE(central.scanning);
    EXPECT_FALSE(scanner.isTicking());
    scanner.setWatchedID(phone);
    EXPECT_TRUE(central.scanning);
    EXPECT_TRUE(scanner.isTicking());
    scanner.setWatching(false);
    EXPECT_FALSE(scanner.hasCentral());
    EXPECT_FALSE(scanner.isTicking());
    scheduler.runPending();  // the released central goes once its report has returned
}

TEST_F(ScannerFixture, NotPoweredOnChangesNothingElse) {
    scanner.setDiscovering(true);
    factory.latest->report(BleState::poweredOff);
    EXPECT_FALSE(factory.latest->scanning);
    EXPECT_EQ(scanner.state(), BleState::poweredOff);
}

TEST_F(ScannerFixture, WatchedAdvertisementsReachTheOwnerWhateverTheirData) {
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -60, false);
    central.advertise(phone, 0, false);
    central.advertise(watch, -40);
    EXPECT_EQ(samples, (std::vector<int>{-60, 0}));
    EXPECT_TRUE(central.connects.empty()) << "a central that cannot read a connection's strength is not connected";
}

TEST_F(ScannerFixture, WatchedDeviceLostIsNotReconnectedAtEveryAdvertisement) {
    factory.rssiCapable = true;
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -60, false);
    ASSERT_EQ(central.connects.size(), 1u);
    central.connectNow(phone);
    EXPECT_EQ(central.rssiReads.size(), 1u);
    central.delegate.peripheralLost(phone);
    central.advertise(phone, -60, false);
    EXPECT_EQ(central.connects.size(), 1u);
    scheduler.advance(10s);
    central.advertise(phone, -60, false);
    EXPECT_EQ(central.connects.size(), 2u);
}

TEST_F(ScannerFixture, IdentifiesAtMostThreeAtOnceAndClassifiesByModel) {
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    central.advertise(id(1), -50, false);  // not Apple's
    central.advertise(id(2), 0);           // no strength
    EXPECT_TRUE(central.connects.empty());
    for (int n = 3; n <= 6; ++n) central.advertise(id(n), -50);
    EXPECT_EQ(central.connects, (std::vector<std::string>{id(3), id(4), id(5)}));
    central.connectNow(id(3));
    EXPECT_EQ(central.modelReads, std::vector<std::string>{id(3)});
    central.model(id(3), Status::value, "iPhone14,2");
    EXPECT_EQ(scanner.nearby().size(), 1u);
    EXPECT_EQ(scanner.nearby()[0].name, "iPhone");
    EXPECT_EQ(scanner.nearby()[0].rssi, -100);  // identified before a strength was known
    central.advertise(id(6), -50);              // a slot is free again
    EXPECT_EQ(central.connects.back(), id(6));
    central.advertise(id(3), -45, true, "Anna's <b>phone</b>");
    EXPECT_EQ(scanner.nearby()[0].rssi, -45);
    EXPECT_EQ(scanner.nearby()[0].name, "Anna's <b>phone</b>");
}

struct ModelCase {
    const char* name;
    Status status;
    std::string text;
    bool listed, triedAgain;
};
class Models : public ScannerFixture, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(Models, ModelTextDecidesTheKind) {
    const auto& c = GetParam();
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    central.advertise(phone, -50);
    central.connectNow(phone);
    central.model(phone, c.status, c.text);
    EXPECT_EQ(scanner.nearby().size(), c.listed ? 1u : 0u);
    EXPECT_EQ(central.cancels, std::vector<std::string>{phone});
    central.advertise(phone, -50);
    EXPECT_EQ(central.connects.size(), c.triedAgain ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Models,
                         ::testing::Values(ModelCase{"iPhone", Status::value, "iPhone14,2", true, false},
                                           ModelCase{"Watch", Status::value, "Watch6,1", true, false},
                                           ModelCase{"lowercase", Status::value, "iphone14,2", false, false},
                                           ModelCase{"Mac", Status::value, "MacBookPro18,1", false, false},
                                           ModelCase{"iPad", Status::value, "iPad13,4", false, false},
                                           ModelCase{"not_utf8", Status::value, "iPhone\xC3", false, false},
                                           ModelCase{"missing", Status::missing, "", false, false},
                                           ModelCase{"error", Status::error, "", false, true}),
                         caseName);

TEST_F(ScannerFixture, TimeoutsDropIdentificationsAfterTenAndEntriesAfterThirtySeconds) {
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    central.advertise(phone, -50);
    central.connectNow(phone);
    central.model(phone, Status::value, "iPhone1,1");
    central.advertise(watch, -60);  // identification starts at t
    scheduler.advance(10s);         // the step at t+10 keeps it
    EXPECT_EQ(scanner.identifyingCount(), 1u);
    scheduler.advance(2s);
    EXPECT_EQ(scanner.identifyingCount(), 0u);
    EXPECT_EQ(central.cancels.back(), watch);
    scheduler.advance(18s);  // phone last seen at t: still there at t+30
    EXPECT_EQ(scanner.nearby().size(), 1u);
    scheduler.advance(2s);
    EXPECT_TRUE(scanner.nearby().empty());
}

TEST_F(ScannerFixture, EqualStrengthsKeepTheirOrder) {
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    for (const auto& d : {phone, watch}) {
        central.advertise(d, -50);
        central.connectNow(d);
        central.model(d, Status::value, d == phone ? "iPhone1,1" : "Watch1,1");
    }
    central.advertise(watch, -70);
    central.advertise(phone, -70);
    ASSERT_EQ(scanner.nearby().size(), 2u);
    EXPECT_EQ(scanner.nearby()[0].name, "Apple Watch");
}

TEST_F(ScannerFixture, StoppingDiscoveryKeepsTheWatchedDevicesIdentification) {
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    central.advertise(phone, -50);
    central.advertise(watch, -50);
    scanner.setDiscovering(false);
    EXPECT_EQ(central.cancels, std::vector<std::string>{watch});
    EXPECT_EQ(scanner.identifyingCount(), 0u);
}

TEST_F(ScannerFixture, BluetoothOffForgetsTheWatchedPeripheralAndOnScansAgain) {
    factory.rssiCapable = true;
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -50);
    ASSERT_TRUE(scanner.watchedPeripheral());
    central.scanning = false;
    central.report(BleState::poweredOff);
    EXPECT_FALSE(scanner.watchedPeripheral());
    central.report(BleState::poweredOn);
    EXPECT_TRUE(central.scanning);
    central.advertise(phone, -50);
    EXPECT_EQ(central.connects.size(), 2u);
}

TEST(AppleDeviceKinds, AppleDataNeedsTheCompanyIdentifier) {
    EXPECT_FALSE(AppleDeviceKinds::isApple(std::nullopt));
    EXPECT_FALSE(AppleDeviceKinds::isApple(std::vector<std::uint8_t>{0x4C}));
    EXPECT_FALSE(AppleDeviceKinds::isApple(std::vector<std::uint8_t>{0x00, 0x4C}));
    EXPECT_TRUE(AppleDeviceKinds::isApple(std::vector<std::uint8_t>{0x4C, 0x00}));
}

TEST(DeviceIDs, ParseAndAddressForms) {
    EXPECT_EQ(DeviceIDs::parse("0f0e0d0c-0000-4000-8000-abcdefabcdef"), "0F0E0D0C-0000-4000-8000-ABCDEFABCDEF");
    for (const char* bad : {"", "not a uuid", "0f0e0d0c-0000-4000-8000-abcdefabcdeg", "0f0e0d0c00000-4000-8000-abcdefabcdef"})
        EXPECT_EQ(DeviceIDs::parse(bad), std::nullopt) << bad;
    EXPECT_EQ(DeviceIDs::fromAddress("aa:bb:cc:dd:ee:ff"), "00000000-0000-0000-0000-AABBCCDDEEFF");
    EXPECT_EQ(DeviceIDs::toAddress("00000000-0000-0000-0000-AABBCCDDEEFF"), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(DeviceIDs::fromAddress("aa:bb:cc:dd:ee"), std::nullopt);
    EXPECT_EQ(DeviceIDs::toAddress("10000000-0000-0000-0000-AABBCCDDEEFF"), std::nullopt);
}
}  // namespace
