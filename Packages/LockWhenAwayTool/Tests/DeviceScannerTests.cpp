/*
 * Drives DeviceScanner against a fake Bluetooth central and manual clocks. It checks when the
 * scanner holds a central, scans and connects. It checks how strengths of the watched device reach
 * the owner, how the picker's list of paired phones and watches is built and sorted, and how power
 * reports change all this. Each test first turns on a scanner job, which makes the factory build a
 * central, then reports power through that fake and plays advertisements, connections and losses
 * on it. Table tests cover the pure helpers for device kinds and device ids.
 */
#include <gtest/gtest.h>

#include "LockWhenAwayTool/Core/DeviceID.h"
#include "LockWhenAwayTool/Core/DeviceScanner.h"
#include "LockWhenAwayTool/Testing/LockFakes.h"
#include "PellomarCore/Testing/TestSupport.h"

namespace {
using namespace std::chrono_literals;

// Fixed ids of the shape real device ids have, differing only in their last digit, so tests can
// tell the watched device from another.
const std::string phone = "00000000-0000-0000-0000-000000000001";
const std::string watch = "00000000-0000-0000-0000-000000000002";

// Members are built in declaration order: the scheduler and monotonic clock are both built over
// `wall`, and the scanner needs the factory, scheduler and clock already built, so reordering
// these fields would hand it unbuilt objects.
struct ScannerFixture : ::testing::Test {
    ManualClock wall;
    ManualScheduler scheduler{wall};
    ManualMonotonicClock clock{wall};
    FakeBleCentralFactory factory;
    DeviceScanner scanner{factory, scheduler, clock};
    // Every strength the scanner hands its owner through onSignal, in arrival order.
    std::vector<int> samples;

    ScannerFixture() {
        scanner.onSignal = [this](int rssi, auto) { samples.push_back(rssi); };
    }
    // Valid only after a setter has made the scanner create a central, which the EXPECT checks; it
    // reports power on through the newest fake the factory built and returns that fake for the
    // test to drive.
    FakeBleCentral& poweredOn() {
        EXPECT_TRUE(scanner.hasCentral());
        factory.latest->report(BleState::poweredOn);
        return *factory.latest;
    }
    // Builds an id ending in n padded to two digits, e.g. id(3) ends in "000000000003"; only n
    // from 0 to 99 keep the last group at twelve digits.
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
    // Only a watched id starts the scan and the periodic timer.
    scanner.setWatchedID(phone);
    EXPECT_TRUE(central.scanning);
    EXPECT_TRUE(scanner.isTicking());
    // With no other job left, turning watching off drops the central and stops the timer.
    scanner.setWatching(false);
    EXPECT_FALSE(scanner.hasCentral());
    EXPECT_FALSE(scanner.isTicking());
    scheduler.runPending();  // the released central goes once its report has returned
}

TEST_F(ScannerFixture, NotPoweredOnChangesNothingElse) {
    scanner.setDiscovering(true);
    // Any report other than poweredOn must not start a scan, yet the scanner still exposes the
    // reported state.
    factory.latest->report(BleState::poweredOff);
    EXPECT_FALSE(factory.latest->scanning);
    EXPECT_EQ(scanner.state(), BleState::poweredOff);
}

TEST_F(ScannerFixture, WatchedAdvertisementsReachTheOwnerWhateverTheirData) {
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -60);
    // A strength of 0 is forwarded unchanged, while the watch's advertisement is not forwarded at
    // all.
    central.advertise(phone, 0);
    central.advertise(watch, -40);
    EXPECT_EQ(samples, (std::vector<int>{-60, 0}));
    EXPECT_TRUE(central.connects.empty()) << "a central that cannot read a connection's strength is not connected";
}

TEST_F(ScannerFixture, WatchedDeviceLostIsNotReconnectedAtEveryAdvertisement) {
    // With rssiCapable the fake can read a connection's strength, so the scanner connects to the
    // watched device on its first advertisement.
    factory.rssiCapable = true;
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -60);
    ASSERT_EQ(central.connects.size(), 1u);
    // Completing the pending connection makes the scanner ask for exactly one strength read.
    central.connectNow(phone);
    EXPECT_EQ(central.rssiReads.size(), 1u);
    central.delegate.peripheralLost(phone);
    // Right after a loss, an advertisement does not reconnect; after ten seconds of scheduler time
    // the next one does, so connects goes from one to two only then.
    central.advertise(phone, -60);
    EXPECT_EQ(central.connects.size(), 1u);
    scheduler.advance(10s);
    central.advertise(phone, -60);
    EXPECT_EQ(central.connects.size(), 2u);
}

TEST_F(ScannerFixture, PickerListsThePairedPhonesAndWatchesStrongestFirst) {
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    EXPECT_TRUE(central.scanning);
    // Paired devices appear at once at -100, before any advertisement is heard.
    central.pair({{phone, "Anna's Pixel", PairedDeviceKind::phone}, {watch, "Bob's watch", PairedDeviceKind::watch}});
    auto names = [&] {
        std::vector<std::pair<std::string, int>> list;
        for (const auto& d : scanner.nearby()) list.emplace_back(d.name, d.rssi);
        return list;
    };
    using List = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(names(), (List{{"Anna's Pixel", -100}, {"Bob's watch", -100}})) << "paired, not heard yet";
    central.advertise(watch, -60);
    central.advertise(id(3), -40);  // not paired: not listed
    central.advertise(phone, 0);    // no strength
    // Sorted by strength, strongest first: the watch at -60 leads, and the phone stays at -100
    // because its 0 reading was ignored.
    EXPECT_EQ(names(), (List{{"Bob's watch", -60}, {"Anna's Pixel", -100}}));
    central.advertise(phone, -60);  // equal strengths keep their order
    EXPECT_EQ(names(), (List{{"Bob's watch", -60}, {"Anna's Pixel", -60}}));
    central.pair({{phone, "Anna", PairedDeviceKind::phone}});  // renamed; the watch unpaired
    EXPECT_EQ(names(), (List{{"Anna", -60}}));
    // Stopping discovery empties the list.
    scanner.setDiscovering(false);
    EXPECT_TRUE(scanner.nearby().empty());
}

TEST_F(ScannerFixture, AListedDeviceNotHeardForThirtySecondsLosesItsStrength) {
    scanner.setDiscovering(true);
    auto& central = poweredOn();
    central.pair({{phone, "Anna", PairedDeviceKind::phone}, {watch, "Bob", PairedDeviceKind::watch}});
    central.advertise(watch, -70);
    central.advertise(phone, -60);  // heard at t
    scheduler.advance(20s);
    central.advertise(watch, -70);  // heard at t+20
    scheduler.advance(10s);         // the step at t+30 keeps the phone's strength
    EXPECT_EQ(scanner.nearby()[0].rssi, -60);
    // At t+32 the phone's last advertisement is 32 s old, past thirty, so it falls back to -100
    // and sorts behind the watch, last heard 12 s earlier.
    scheduler.advance(2s);
    ASSERT_EQ(scanner.nearby().size(), 2u);
    EXPECT_EQ(scanner.nearby()[0].name, "Bob");
    EXPECT_EQ(scanner.nearby()[1].rssi, -100);
}

TEST_F(ScannerFixture, PairedDevicesReportedBeforePowerAreListedOnceOn) {
    scanner.setDiscovering(true);
    auto& central = *factory.latest;
    central.pair({{phone, "Anna", PairedDeviceKind::phone}});
    // Paired devices reported while the central is not powered on are held back, and the poweredOn
    // report then lists them.
    EXPECT_TRUE(scanner.nearby().empty());
    central.report(BleState::poweredOn);
    ASSERT_EQ(scanner.nearby().size(), 1u);
    EXPECT_EQ(scanner.nearby()[0].id, phone);
}

TEST_F(ScannerFixture, BluetoothOffForgetsTheWatchedPeripheralAndOnScansAgain) {
    factory.rssiCapable = true;
    scanner.setWatchedID(phone);
    scanner.setWatching(true);
    auto& central = poweredOn();
    central.advertise(phone, -50);
    ASSERT_TRUE(scanner.watchedPeripheral());
    // The fake does not stop scanning by itself on power loss, so the test clears the flag to show
    // that poweredOn starts a new scan.
    central.scanning = false;
    central.report(BleState::poweredOff);
    // Power off drops the watched peripheral, so the advertisement after power returns causes a
    // second connect.
    EXPECT_FALSE(scanner.watchedPeripheral());
    central.report(BleState::poweredOn);
    EXPECT_TRUE(central.scanning);
    central.advertise(phone, -50);
    EXPECT_EQ(central.connects.size(), 2u);
}

// One row of the kind table: an optional appearance, an optional device class and the expected
// kind, with nullopt meaning neither phone nor watch.
struct KindCase {
    const char* name;
    std::optional<std::uint16_t> appearance;
    std::optional<std::uint32_t> deviceClass;
    std::optional<PairedDeviceKind> kind;
};
class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, AppearanceOrClassSaysPhoneOrWatch) {
    EXPECT_EQ(PairedDeviceKinds::classify(GetParam().appearance, GetParam().deviceClass), GetParam().kind);
}

// Rows give an appearance alone, a class alone, both, an appearance of 0 with a class, and
// neither; caseName is passed as gtest's name generator for the rows.
INSTANTIATE_TEST_SUITE_P(Table, Kinds,
                         ::testing::Values(KindCase{"generic_phone", 0x0040, std::nullopt, PairedDeviceKind::phone},
                                           KindCase{"generic_watch", 0x00C0, std::nullopt, PairedDeviceKind::watch},
                                           KindCase{"smartwatch", 0x00C2, std::nullopt, PairedDeviceKind::watch},
                                           KindCase{"computer", 0x0080, std::nullopt, std::nullopt},
                                           KindCase{"keyboard", 0x03C1, 0x002540, std::nullopt},
                                           KindCase{"smartphone_class", std::nullopt, 0x5A020C, PairedDeviceKind::phone},
                                           KindCase{"class_after_an_unknown_appearance", 0x0000, 0x7A020C,
                                                    PairedDeviceKind::phone},
                                           KindCase{"wristwatch_class", std::nullopt, 0x000704, PairedDeviceKind::watch},
                                           KindCase{"wearable_pager", std::nullopt, 0x000708, std::nullopt},
                                           KindCase{"laptop_class", std::nullopt, 0x00010C, std::nullopt},
                                           KindCase{"nothing_known", std::nullopt, std::nullopt, std::nullopt}),
                         caseName);

TEST(DeviceIDs, ParseAndAddressForms) {
    // A lowercase id is accepted and returned uppercased.
    EXPECT_EQ(DeviceIDs::parse("0f0e0d0c-0000-4000-8000-abcdefabcdef"), "0F0E0D0C-0000-4000-8000-ABCDEFABCDEF");
    // Rejected in turn: empty, not an id at all, a non-hex 'g', and a first group with too many
    // characters.
    for (const char* bad : {"", "not a uuid", "0f0e0d0c-0000-4000-8000-abcdefabcdeg", "0f0e0d0c00000-4000-8000-abcdefabcdef"})
        EXPECT_EQ(DeviceIDs::parse(bad), std::nullopt) << bad;
    // fromAddress puts the six address bytes, uppercased and without colons, into the last group
    // behind zeros; toAddress reverses it.
    EXPECT_EQ(DeviceIDs::fromAddress("aa:bb:cc:dd:ee:ff"), "00000000-0000-0000-0000-AABBCCDDEEFF");
    EXPECT_EQ(DeviceIDs::toAddress("00000000-0000-0000-0000-AABBCCDDEEFF"), "AA:BB:CC:DD:EE:FF");
    // Five bytes is not an address, and an id with a nonzero digit outside the last group has no
    // address form.
    EXPECT_EQ(DeviceIDs::fromAddress("aa:bb:cc:dd:ee"), std::nullopt);
    EXPECT_EQ(DeviceIDs::toAddress("10000000-0000-0000-0000-AABBCCDDEEFF"), std::nullopt);
}
}  // namespace
