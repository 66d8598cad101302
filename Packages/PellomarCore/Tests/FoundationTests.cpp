/*
 * Covers the shared building blocks: signals and their subscriptions, a manual scheduler driven by
 * a manual clock, the notification center, log formatting and its sink, bundle texts by language
 * and the fatal missing-bundle path, the version read from an info file named by
 * PELLOMAR_INFO_FILE, UTF-8 checks and encoding, and Base64. The timer tests move a ManualClock
 * with advance(), so due callbacks fire in a fixed order without real waiting. Tests that change
 * global state (log sink, language) set it back before they end.
 */
#include <gtest/gtest.h>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/ToolCategory.h"
#include "PellomarCore/Core/Utf8.h"
#include "PellomarCore/Testing/ManualScheduler.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace std::string_view_literals;

// In emission 1, first resets second before it runs, and second never fires, so a reset takes
// effect within the emission already under way. That leaves 2 listeners, and resetting survivor
// after the signal is gone must do nothing.
TEST(Signal, ListenersMayDisconnectDuringEmissionAndOutliveTheSignal) {
    Subscription survivor;
    std::vector<std::string> calls;
    {
        Signal<int> signal;
        Subscription second;
        Subscription first = signal.connect([&](int v) {
            calls.push_back("first " + std::to_string(v));
            second.reset();  // the second listener was already due in this emission
        });
        second = signal.connect([&](int v) { calls.push_back("second " + std::to_string(v)); });
        survivor = signal.connect([&](int) { calls.push_back("survivor"); });
        signal.emit(1);
        signal.emit(2);
        EXPECT_EQ(signal.listenerCount(), 2u);
    }
    survivor.reset();  // the signal is gone: nothing to do, nothing to crash
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "survivor", "first 2", "survivor"}));
}

// advance(6s) runs posted work first, then timers by due time: early and tick both fall at 2s, and
// early, created first, runs first; late at 5s comes before tick@6. The dropped timer never fires
// because its handle was reset.
TEST(ManualScheduler, TimersFireInDueOrderAndStopWithTheirHandle) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    std::vector<std::string> fired;
    auto start = clock.now();
    auto late = scheduler.after(5s, [&] { fired.push_back("late"); });
    auto early = scheduler.after(2s, [&] { fired.push_back("early"); });
    // During a callback the clock reads the due time, so the ticks report 2, 4 and 6.
    auto repeat = scheduler.every(2s, [&] { fired.push_back("tick@" + std::to_string((clock.now() - start) / 1s)); });
    auto dropped = scheduler.after(1s, [&] { fired.push_back("dropped"); });
    dropped.reset();
    scheduler.post([&] { fired.push_back("posted"); });
    scheduler.advance(6s);
    EXPECT_EQ(fired, (std::vector<std::string>{"posted", "early", "tick@2", "tick@4", "late", "tick@6"}));
    EXPECT_EQ(clock.now() - start, 6s);
    EXPECT_FALSE(late.isActive());
    EXPECT_TRUE(repeat.isActive());
    { auto moved = std::move(repeat); }
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

// The callback assigns a new timer to the very handle that is firing; it fires three times, since
// at fired == 3 it no longer rearms.
TEST(ManualScheduler, ATimerMayReplaceItselfWhileFiring) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    Scheduler::Timer timer;
    int fired = 0;
    std::function<void()> arm = [&] {
        timer = scheduler.after(1s, [&] {
            ++fired;
            if (fired < 3) arm();
        });
    };
    arm();
    scheduler.advance(10s);
    EXPECT_EQ(fired, 3);
}

// Observers get a std::any: a posted string arrives as such, a post without object as an empty
// any, any other type as "<other>". A post under another name isn't delivered, and nothing is
// after the subscription is reset.
TEST(NotificationCenter, DeliversByNameWithTheOptionalObject) {
    NotificationCenter center;
    std::vector<std::string> got;
    auto sub = center.observe(ShellNotifications::pellomarOpenMain, [&](const std::any& object) {
        if (const auto* s = std::any_cast<std::string>(&object))
            got.push_back(*s);
        else
            got.push_back(object.has_value() ? "<other>" : "<none>");
    });
    center.post(ShellNotifications::pellomarOpenMain, std::string("help"));
    center.post(ShellNotifications::pellomarOpenMain);
    center.post(ShellNotifications::pellomarOpenMain, 7);
    center.post(ShellNotifications::pellomarHidePanel, std::string("ignored"));
    sub.reset();
    center.post(ShellNotifications::pellomarOpenMain, std::string("late"));
    EXPECT_EQ(got, (std::vector<std::string>{"help", "<none>", "<other>"}));
    EXPECT_EQ(ShellNotifications::pellomarHidePanel, "org.pellomar.Kit.hidePanel");
}

TEST(Log, FillsPlaceholdersInOrder) {
    // %s, %ld and %d are all filled in order from the list, %% gives a plain %, and a placeholder
    // with no argument left becomes "<missing>".
    EXPECT_EQ(Log::format("Tool %s %s", {"shelf", "enabled"}), "Tool shelf enabled");
    EXPECT_EQ(Log::format("Pasted %ld, missing %ld, failed %ld", {"3", "0", "1"}), "Pasted 3, missing 0, failed 1");
    EXPECT_EQ(Log::format("100%% of %s and %d", {"x", "5"}), "100% of x and 5");
    EXPECT_EQ(Log::format("%s and %s", {"only"}), "only and <missing>");

    std::vector<LogRecord> records;
    // The sink receives each record instead of the default output; the empty function passed after
    // the call resets it.
    Log::setSink([&](const LogRecord& r) { records.push_back(r); });
    // The record carries the subsystem and the category name of LogCategory::panel, with the
    // number formatted into the message.
    Log(LogCategory::panel).info("Power assertion refused, error %d", -536870199);
    Log::setSink({});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subsystem, "org.pellomar.Kit");
    EXPECT_EQ(records[0].category, "Panel");
    EXPECT_EQ(records[0].message, "Power assertion refused, error -536870199");
}

// The bundle name is the module name twice, joined by an underscore. Each language switch changes
// the title, an empty language gives English, and a text with no translation comes back as its own
// English key.
TEST(Bundle, TextsFollowTheChosenLanguageWithEnglishAsKey) {
    const auto& bundle = Bundle::module("PellomarCore");
    EXPECT_EQ(bundle.name(), "PellomarCore_PellomarCore");
    struct Case {
        const char* language;
        const char* files;
    };
    for (const auto& c : {Case{"nl", "Bestanden"}, Case{"fr", "Fichiers"}, Case{"", "Files"}}) {
        Localization::setLanguage(c.language);
        EXPECT_EQ(ToolCategories::title(ToolCategory::files), c.files) << c.language;
        EXPECT_EQ(bundle.localized("A text without translation"), "A text without translation");
    }
    // Reset so later tests see English texts.
    Localization::setLanguage("");
}

TEST(BundleDeathTest, AMissingBundleStopsTheProgramWithItsName) {
    // The call runs in a child process, which must end with a message naming the bundle it looked
    // for.
    EXPECT_DEATH(Bundle::module("NoSuchModule"), "unable to find bundle named NoSuchModule_NoSuchModule");
}

}  // namespace

#include <fstream>

#include "PellomarCore/Core/AppInfo.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

// Only a string under "version" counts; a number, other keys and text that isn't JSON all give
// "?", as does a missing file.
TEST(AppInfo, VersionIsTheShortVersionTextOrAQuestionMark) {
    TempDir dir;
    const auto file = dir / "Info.json";
    const ScopedEnv info("PELLOMAR_INFO_FILE", file.string());
    EXPECT_EQ(AppInfo::version(), "?");  // no file
    for (const auto& [content, expected] :
         std::vector<std::pair<std::string, std::string>>{{R"({"version": "1.4.2"})", "1.4.2"},
                                                          {R"({"version": 142})", "?"},
                                                          {R"({"build": "7"})", "?"},
                                                          {R"({"CFBundleShortVersionString": "1.4.2"})", "?"},
                                                          {"not json", "?"}}) {
        // ofstream truncates by default, so each case replaces the content of the one before.
        std::ofstream(file) << content;
        EXPECT_EQ(AppInfo::version(), expected) << content;
    }
}

// Reads the info file of the build itself, which must carry name, identifier, version and build.
TEST(AppInfo, TheInfoFileOfTheBuildReadsWithEveryKey) {
    const auto info = AppInfo::read(AppInfo::infoFile());
    EXPECT_EQ(info.name, "Pellomar Kit");
    EXPECT_EQ(info.identifier, "org.pellomar.Kit");
    EXPECT_TRUE(info.version && !info.version->empty());
    EXPECT_TRUE(info.build && !info.build->empty());
}

}  // namespace

namespace {

TEST(Utf8, ValidOnlyForWellFormedScalarValues) {
    const std::pair<std::string, bool> cases[]{
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x8C\x90", true},   // é, a four-byte globe
        {"caf\xE9", false},           // Latin-1
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE2\x82", false},          // cut short
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(Utf8::isValid(text), valid) << text;
    // The four code points take 1, 2, 3 and 4 bytes in UTF-8; sequenceAt at 0 returns the whole
    // length, since each output is one sequence.
    for (std::uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F310u}) {
        std::string out;
        Utf8::append(out, cp);
        EXPECT_TRUE(Utf8::isValid(out)) << cp;
        EXPECT_EQ(Utf8::sequenceAt(out, 0), out.size()) << cp;
    }
}

// One or two bytes left over after the last group of three give "==" or "=": "f" is one byte and
// encodes as two characters plus "==".
TEST(Base64, EncodesAndDecodesTheStandardVectorsWithPadding) {
    for (const auto& [plain, coded] : std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                                       {"f", "Zg=="},
                                                                                       {"fo", "Zm8="},
                                                                                       {"foo", "Zm9v"},
                                                                                       {"foob", "Zm9vYg=="},
                                                                                       {"fooba", "Zm9vYmE="},
                                                                                       {"foobar", "Zm9vYmFy"},
                                                                                       {"\xff\xfe\0"s, "//4A"},
                                                                                       {"\xfb\xef", "++8="}}) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::encode(bytes), coded) << coded;
        EXPECT_EQ(Base64::decode(coded), bytes) << coded;
    }
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    // Sizes 253, 254, 255 and 256 leave 1, 2, 0 and 1 bytes over a multiple of three, and the
    // round trip covers every byte value.
    for (std::size_t size : {253u, 254u, 255u, 256u}) {
        const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part) << size;
    }
}

// decode gives nullopt for missing or misplaced padding, too much padding, whitespace or a
// newline, the URL-safe characters - and _, bytes outside ASCII and an embedded NUL.
TEST(Base64, RejectsTextThatIsNotPaddedBase64) {
    for (const std::string_view text : {"Zg"sv, "Zg="sv, "Zm9vY"sv, "Zg==Zg=="sv, "Z==="sv, "===="sv, "Zm=v"sv, "Zm9v\n"sv,
                                        " Zm9v"sv, "Zm9-"sv, "Zm9_"sv, "Zm\xc3\xa9"sv, "Zm9\x80"sv, "Zm\0v"sv}) {
        EXPECT_EQ(Base64::decode(text), std::nullopt) << text;
    }
}

}  // namespace
