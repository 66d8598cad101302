// The models behind the main, settings and first-run windows and the problem
// report: selection rules, the onboarding's choice, desktop-entry quoting and
// the report's text.
#include <gtest/gtest.h>

#include <map>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/Diagnostics.h"
#include "PellomarCore/Core/MainSelection.h"
#include "PellomarCore/Core/Onboarding.h"
#include "PellomarCore/Core/OnboardingPager.h"
#include "PellomarCore/Core/SettingsSelection.h"
#include "PellomarCore/Testing/FakeTool.h"
#include "PellomarCore/Testing/WindowFakes.h"

namespace {

// A tool that can say it has a settings page, a setup page and a detail line.
class PageTool : public FakeTool {
public:
    using FakeTool::FakeTool;
    // hasSettings and hasStep only decide whether a page exists. These model tests never draw the
    // view.
    ViewPtr makeSettings() override { return hasSettings ? fakeView() : ViewPtr{}; }
    ViewPtr makeOnboardingStep() override { return hasStep ? fakeView() : ViewPtr{}; }
    std::optional<std::string> diagnosticDetail() const override { return detail; }
    // shownName lets a test rename one tool to check that the report uses name() and not the id.
    std::string name() const override { return shownName.value_or(FakeTool::name()); }

    bool hasSettings = false;
    std::optional<std::string> shownName;
    bool hasStep = false;
    std::optional<std::string> detail;

private:
    // Core never sees a widget: any non-null pointer with a no-op deleter stands for a view.
    static ViewPtr fakeView() {
        // One static byte gives every fake view the same address. The deleter does nothing, so no
        // view owns or frees that byte.
        static char marker;
        return ViewPtr(reinterpret_cast<QWidget*>(&marker), ViewDeleter{[](QWidget*) {}});
    }
};

struct Tools {
    // The registry is built from the map that makeProgramTools fills, so fakes is declared before
    // registry. startEnabled runs before any test code touches the tools.
    Tools() : registry(makeProgramTools(fakes), store) { registry.startEnabled(); }
    // Returns the ids in the order enabledTools gives them, so they can be compared with a plain
    // vector.
    std::vector<std::string> enabledIds() const {
        std::vector<std::string> ids;
        for (auto* tool : registry.enabledTools()) ids.push_back(tool->id());
        return ids;
    }
    MemoryDefaults store;
    std::map<std::string, PageTool*> fakes;
    ToolRegistry registry;
};

// --- main window selection ---------------------------------------------------

struct OpenCase {
    const char* name;
    std::optional<ToolCategory> tabBefore;
    std::optional<std::string> detailBefore;
    std::string page;
    std::optional<ToolCategory> tab;
    std::optional<std::string> detail;
};

TEST(MainSelection, OpenFollowsThePageRules) {
    // For example, "shelf" with nothing set first yields the files tab and the detail "shelf",
    // while "newFile" is off here and clears both to nullopt.
    const OpenCase cases[] = {
        {"help keeps the tab", ToolCategory::system, "keepAwake", "help", ToolCategory::system, "help"},
        {"an enabled tool chooses its tab", std::nullopt, std::nullopt, "shelf", ToolCategory::files, "shelf"},
        {"a disabled tool opens the welcome page", ToolCategory::system, "keepAwake", "newFile", std::nullopt, std::nullopt},
        {"the empty text clears a choice", ToolCategory::files, "shelf", "", std::nullopt, std::nullopt},
        {"an unknown page", ToolCategory::files, "help", "nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh registry for each case keeps one case's changes out of the next. Only shelf and
        // keepAwake are on, so newFile counts as disabled.
        Tools t;
        enableOnly(t.registry, {"shelf", "keepAwake"});
        MainSelection selection;
        selection.setTab(c.tabBefore);
        selection.setDetail(c.detailBefore);
        selection.open(c.page, t.registry.enabledTools());
        EXPECT_EQ(selection.tab(), c.tab) << c.name;
        EXPECT_EQ(selection.detail(), c.detail) << c.name;
    }
}

TEST(MainSelection, AnEqualValueNotifiesNobody) {
    MainSelection selection;
    int tabs = 0, details = 0;
    auto a = selection.tabChanged.connect([&] { ++tabs; });
    auto b = selection.detailChanged.connect([&] { ++details; });
    selection.setTab(ToolCategory::finder);
    selection.setTab(ToolCategory::finder);
    selection.setDetail(std::string("help"));
    selection.setDetail(std::string("help"));
    selection.setDetail(std::nullopt);
    // Setting an equal value sends no signal. Two equal setTab calls give one tab notice. For the
    // details, help, help and then nullopt give two notices, because only the first and last calls
    // change the value.
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(details, 2);
}

TEST(MainSelection, PagesShowOnlyWhatIsStillThere) {
    Tools t;
    enableOnly(t.registry, {"shelf", "keepAwake"});
    MainSelection selection;
    // The selection stores what was opened. effectiveDetail and shownCategory filter it against
    // what the registry offers now.
    selection.open("keepAwake", t.registry.enabledTools());
    EXPECT_EQ(selection.effectiveDetail(t.registry.enabledTools()), "keepAwake");
    EXPECT_EQ(selection.shownCategory(t.registry.panelCategories()), ToolCategory::system);

    // The tool is switched off and its tab hidden: the selection itself is kept.
    t.registry.setEnabled(false, "keepAwake");
    EXPECT_EQ(selection.detail(), "keepAwake");
    EXPECT_EQ(selection.effectiveDetail(t.registry.enabledTools()), std::nullopt);
    EXPECT_EQ(selection.shownCategory(t.registry.panelCategories()), std::nullopt)
        << "a tab without tools shows the welcome page";

    selection.setDetail(std::string("help"));
    // help stays the effective detail even with an empty tool list, because it is not a tool page.
    EXPECT_EQ(selection.effectiveDetail({}), "help");
}

TEST(MainSelection, AttentionWinsOverActive) {
    FakeTool tool("t", ToolCategory::system);
    // The badge is absent by default and active once the tool shows a dot. When the tool lists a
    // permission use, the badge is attention, which outranks active.
    EXPECT_EQ(tileBadge(tool), std::nullopt);
    tool.indicator = MenuBarIndicator::dot;
    EXPECT_EQ(tileBadge(tool), TileBadge::active);
    tool.uses = {PermissionUse{ToolPermission::accessibility, "snap", true}};  // nothing is granted without a probe
    EXPECT_EQ(tileBadge(tool), TileBadge::attention);
}

// --- settings selection ------------------------------------------------------

TEST(SettingsSelection, ToolPagesComeAndGoWithTheirTools) {
    Tools t;
    t.fakes["keepAwake"]->hasSettings = true;
    t.fakes["shelf"]->hasSettings = true;
    enableOnly(t.registry, {"keepAwake", "newFile"});
    // Only keepAwake is both enabled and has settings. shelf has a page but is off, and newFile is
    // on but has no page, so the list has one entry.
    auto withOptions = SettingsSelection::toolsWithOptions(t.registry);
    ASSERT_EQ(withOptions.size(), 1u);
    EXPECT_EQ(withOptions[0]->id(), "keepAwake");

    using Page = SettingsSelection::Page;
    // page maps a tab name to a page kind. A tool in the list gives tool, "permissions" gives its
    // own page, and anything else falls back to general.
    EXPECT_EQ(SettingsSelection::page("keepAwake", withOptions), Page::tool);
    EXPECT_EQ(SettingsSelection::page("shelf", withOptions), Page::general) << "an off tool shows General";
    EXPECT_EQ(SettingsSelection::page("newFile", withOptions), Page::general) << "a tool without options shows General";
    EXPECT_EQ(SettingsSelection::page("permissions", withOptions), Page::permissions);
    EXPECT_EQ(SettingsSelection::page("whatever", withOptions), Page::general);

    SettingsSelection selection;
    selection.setTab("keepAwake");
    t.registry.setEnabled(true, "shelf");
    // The selection does not watch the registry. The test hands it the new list after each change,
    // and a tab whose tool has left the list drops to general.
    selection.toolsWithOptionsChanged(SettingsSelection::toolsWithOptions(t.registry));
    EXPECT_EQ(selection.tab(), "keepAwake") << "its page is still there";
    t.registry.setEnabled(false, "keepAwake");
    selection.toolsWithOptionsChanged(SettingsSelection::toolsWithOptions(t.registry));
    EXPECT_EQ(selection.tab(), "general");

    selection.setTab("permissions");
    t.registry.setEnabled(false, "shelf");
    selection.toolsWithOptionsChanged(SettingsSelection::toolsWithOptions(t.registry));
    // permissions is not a tool tab, so tools leaving the list do not move it.
    EXPECT_EQ(selection.tab(), "permissions");
}

// --- onboarding --------------------------------------------------------------

TEST(Onboarding, ChoiceKeepsRegistryOrderAndIgnoresUnknownTools) {
    Tools t;
    FakeLoginItem login;
    Onboarding onboarding(t.registry, t.store, login);
    EXPECT_TRUE(onboarding.isNeeded());
    EXPECT_TRUE(onboarding.startAtLogin());
    // All ten tools start chosen, and starting at login starts on.
    ASSERT_EQ(onboarding.chosen().size(), 10u);

    onboarding.setChosen(false, "shelf");
    onboarding.setChosen(false, "shelf");
    onboarding.setChosen(true, "shelf");
    // Choosing shelf again puts it back at its registry position, index 2 after newFile and
    // handySettings. Deselecting it twice does no harm.
    EXPECT_EQ(onboarding.chosen()[2], "shelf") << "back in third place, not at the end";
    const auto before = onboarding.chosen();
    onboarding.setChosen(true, "noSuchTool");
    EXPECT_EQ(onboarding.chosen(), before);
    EXPECT_TRUE(t.registry.isEnabled("shelf")) << "choosing touches neither the registry nor the store";
}

TEST(Onboarding, ApplyingMakesTheRegistryFollowTheChoiceAndSetsTheLoginItem) {
    Tools t;
    FakeLoginItem login;
    Onboarding onboarding(t.registry, t.store, login);
    // The chosen list is copied first, because setChosen(false) edits it while the loop walks over
    // it.
    for (const auto& id : std::vector<std::string>(onboarding.chosen())) onboarding.setChosen(false, id);
    onboarding.setChosen(true, "keepAwake");
    onboarding.setStartAtLogin(false);
    // Applying enables exactly the chosen tools, stops each tool it switches off, and passes the
    // startAtLogin value to the login item once.
    onboarding.applyChoiceAndLoginItem();
    EXPECT_TRUE(onboarding.choiceApplied());
    EXPECT_EQ(t.enabledIds(), std::vector<std::string>{"keepAwake"});
    EXPECT_EQ(t.fakes["newFile"]->stops, 1) << "a tool switched off stops at once";
    EXPECT_EQ(login.calls, std::vector<bool>{false});
}

TEST(Onboarding, ShowAgainOnlyForTheExactArgument) {
    Tools t;
    FakeLoginItem login;
    Onboarding onboarding(t.registry, t.store, login);
    onboarding.complete();
    EXPECT_FALSE(onboarding.isNeeded());
    // Only the exact argument "--show-onboarding" reopens the onboarding. The same word with a
    // value suffix or a single dash does not.
    onboarding.showAgainIfAsked({"pellomar-kit", "--show-onboarding=1", "-show-onboarding"});
    EXPECT_FALSE(onboarding.isNeeded());
    onboarding.showAgainIfAsked({"pellomar-kit", "--show-onboarding"});
    EXPECT_TRUE(onboarding.isNeeded());
    // A string now replaces whatever was stored under doneKey.
    t.store.set(Onboarding::doneKey, DefaultsValue("true"));
    EXPECT_TRUE(onboarding.isNeeded()) << "a text is not a Boolean";
}

struct PagerCase {
    // Describes one run through the pager: whether newFile stays chosen, the primary title
    // expected on each page, and the page count once the choice is made.
    const char* name;
    bool newFileChosen;
    std::vector<const char*> titles;  // the primary button, page by page
    int countAfterChoose;
};

TEST(OnboardingPager, PagesFollowTheChoiceAtTheLastNext) {
    const PagerCase cases[] = {
        {"with the setup page", true, {"Get started", "Next", "Next", "Begin"}, 4},
        {"without it", false, {"Get started", "Next", "Begin"}, 3},
    };
    for (const auto& c : cases) {
        Tools t;
        t.fakes["newFile"]->hasStep = true;
        FakeLoginItem login;
        Onboarding onboarding(t.registry, t.store, login);
        onboarding.setChosen(c.newFileChosen, "newFile");
        OnboardingPager pager(onboarding);
        EXPECT_EQ(pager.count(), c.countAfterChoose) << c.name << ": the count does not change on the way";
        EXPECT_FALSE(pager.hasBack());
        std::vector<std::string> titles;
        bool closed = false;
        // next returns true when it leaves the last page, so the loop ends right after Begin is
        // pressed.
        while (!closed) {
            titles.push_back(pager.primaryTitle());
            if (pager.kind() == OnboardingPager::Kind::step) {
                EXPECT_EQ(pager.stepTool()->id(), "newFile");
            }
            if (pager.kind() == OnboardingPager::Kind::done) {
                EXPECT_FALSE(pager.hasBack());
            }
            closed = pager.next();
            if (pager.page() == 2) {
                EXPECT_EQ(pager.count(), c.countAfterChoose) << c.name;
            }
        }
        EXPECT_EQ(titles, std::vector<std::string>(c.titles.begin(), c.titles.end())) << c.name;
    }
}

// Each Next from the choose page applies the current choice again, including the login item, so
// going back and changing the choice takes effect.
TEST(OnboardingPager, EveryNextOnTheChoosePageAppliesAgain) {
    Tools t;
    t.fakes["newFile"]->hasStep = true;
    FakeLoginItem login;
    Onboarding onboarding(t.registry, t.store, login);
    OnboardingPager pager(onboarding);
    pager.next();  // to the choose page
    onboarding.setChosen(false, "shelf");
    pager.next();
    EXPECT_FALSE(t.registry.isEnabled("shelf"));
    ASSERT_EQ(pager.kind(), OnboardingPager::Kind::step);
    pager.back();
    EXPECT_EQ(pager.kind(), OnboardingPager::Kind::choose);
    onboarding.setChosen(false, "keepAwake");
    onboarding.setChosen(true, "shelf");
    pager.next();
    EXPECT_FALSE(t.registry.isEnabled("keepAwake"));
    EXPECT_TRUE(t.registry.isEnabled("shelf"));
    // The login item was set once for each Next from the choose page, both times to the default of
    // true.
    EXPECT_EQ(login.calls, (std::vector<bool>{true, true}));
}

// --- desktop entry Exec quoting ----------------------------------------------

TEST(DesktopEntry, ExecRoundTripsAwkwardProgramPaths) {
    // Each path holds one kind of trouble (a space, a percent sign, quotes, dollar signs,
    // backticks, backslashes, or shell punctuation) and must come back from parseExec exactly as
    // it went in.
    const std::string paths[] = {
        "/opt/Pellomar Kit.app/bin/pellomar-kit",
        "/home/ann/100% sure/bin/pellomar-kit",
        "/tmp/a\"quote/$HOME/`cmd`/back\\slash/pellomar-kit",
        "/tmp/it's; rm -rf ~ &/pellomar-kit",
        "/plain/path",
    };
    for (const auto& path : paths) {
        const auto value = DesktopEntry::execValue({path, "--flag"});
        const auto parsed = DesktopEntry::parseExec(value);
        ASSERT_TRUE(parsed) << value;
        EXPECT_EQ(*parsed, (std::vector<std::string>{path, "--flag"})) << value;
    }
    // A space forces double quotes, while a percent sign is only doubled and needs no quotes.
    EXPECT_EQ(DesktopEntry::execValue({"/opt/a b/x"}), "\"/opt/a b/x\"");
    EXPECT_EQ(DesktopEntry::execValue({"/opt/100%/x"}), "/opt/100%%/x");
    // The one backslash of the input appears four times in the value.
    EXPECT_EQ(DesktopEntry::execValue({"/a\\b"}), "\"/a\\\\\\\\b\"") << "quoted, then escaped as a string";
}

TEST(DesktopEntry, ReadsEntriesOthersWrote) {
    // Field codes such as %U are dropped, and a quoted empty string stays as an empty argument. An
    // unclosed quote or an unknown escape gives no result.
    EXPECT_EQ(DesktopEntry::parseExec("foo %U --x"), (std::vector<std::string>{"foo", "--x"}));
    EXPECT_EQ(DesktopEntry::parseExec("\"/a b/c\" \"\""), (std::vector<std::string>{"/a b/c", ""}));
    EXPECT_FALSE(DesktopEntry::parseExec("\"open"));
    EXPECT_FALSE(DesktopEntry::parseExec("\"bad \\q escape\""));

    // Only keys in the Desktop Entry group count, trimmed of the spaces around key and value.
    // Comment lines and other groups are skipped, and text with no such group gives nothing.
    const auto keys = DesktopEntry::mainGroup(
        "# c\n[Other]\nExec=no\n[Desktop Entry]\nExec = yes \nHidden=true\n[Desktop Action x]\nExec=no\n");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->at("Exec"), "yes");
    EXPECT_EQ(keys->at("Hidden"), "true");
    EXPECT_FALSE(DesktopEntry::mainGroup("Exec=x\n"));
}

// --- diagnostics ------------------------------------------------------------

TEST(Diagnostics, TextListsEveryToolByItsNameAndOnlyTheDetailsOfToolsInUse) {
    Tools t;
    enableOnly(t.registry, {"newFile", "keepAwake"});
    t.fakes["newFile"]->detail = "extension on";
    t.fakes["shelf"]->detail = "3 items";
    t.fakes["windowSnap"]->shownName = "Snap windows";
    // Every tool is listed in registry order under name(), which is the id for these fakes unless
    // shownName is set. A detail is added only for a tool in use, so shelf's detail stays out.
    const auto text = Diagnostics::text("1.2", "45", "Debian GNU/Linux 12 (6.1.0-18-amd64)", false, t.registry);
    EXPECT_EQ(text,
              "Pellomar Kit 1.2 (45)\n"
              "Debian GNU/Linux 12 (6.1.0-18-amd64)\n"
              "Flatpak: no\n"
              "Tools:\n"
              "- newFile: in use, extension on\n"
              "- handySettings: not in use\n"
              "- shelf: not in use\n"
              "- keepAwake: in use\n"
              "- shortcutGuide: not in use\n"
              "- showDesktop: not in use\n"
              "- lockWhenAway: not in use\n"
              "- Snap windows: not in use\n"
              "- finderKeys: not in use\n"
              "- appearanceSchedule: not in use");
    // rfind with position 0 checks for a prefix. A true flag prints "yes", and the two version
    // strings are used as given.
    EXPECT_EQ(Diagnostics::text("?", "?", "x", true, t.registry).rfind("Pellomar Kit ? (?)\nx\nFlatpak: yes\n", 0), 0u);
}

TEST(Diagnostics, TheReportNeverCarriesAPathOrFileName) {
    Tools t;
    enableOnly(t.registry, {"newFile", "shelf"});
    t.fakes["newFile"]->detail = "last folder /home/ann/Secret Plans/, template ~/Templates/x.odt";
    t.fakes["shelf"]->detail = "holds file:///tmp/a.txt (and \"/etc/passwd\")";
    const auto text = Diagnostics::text("1", "1", Diagnostics::systemText(), false, t.registry);
    for (const char* leak : {"/home", "ann", "~/", "Templates", "x.odt", "/tmp", "a.txt", "passwd"})
        EXPECT_EQ(text.find(leak), std::string::npos) << leak << " in\n" << text;
    // The folder's path is cut at its first space, so the rest of that folder name stays after
    // <path>, while the template path has no space and is replaced whole.
    EXPECT_NE(text.find("- newFile: in use, last folder <path> Plans/, template <path>"), std::string::npos) << text;
}

TEST(Diagnostics, SystemLineFromOsReleaseAndKernel) {
    // NAME and VERSION_ID are joined, with the kernel in brackets. With no kernel the brackets are
    // left out, and with no NAME the text falls back to Linux. A newline inside a quoted value is
    // removed so the system line stays a single line.
    EXPECT_EQ(Diagnostics::systemText("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", std::string("6.1.0")),
              "Debian GNU/Linux 12 (6.1.0)");
    EXPECT_EQ(Diagnostics::systemText("NAME=Arch\n", std::nullopt), "Arch");
    EXPECT_EQ(Diagnostics::systemText("", std::string("6.1")), "Linux (6.1)");
    EXPECT_EQ(Diagnostics::systemText("NAME=\"Evil\nline\"\n", std::nullopt).find('\n'), std::string::npos);
}

// Turns each %XX into the byte with that hex value and copies every other character. That is
// enough to read the mail link's parts back.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(Diagnostics, MailLinkEncodesEveryReservedCharacter) {
    const std::string text = "a&b=c#d%e+f g\nh?é/";
    // The text holds &, =, #, %, +, a space, a newline, ? and a non-ASCII letter. Each must be
    // percent-encoded so that none of them can split or change the link's query.
    const auto url = Diagnostics::mailURL(text, "1.2 beta");
    ASSERT_TRUE(url);
    const std::string prefix = std::string("mailto:") + Diagnostics::supportAddress + "?subject=";
    ASSERT_EQ(url->substr(0, prefix.size()), prefix);
    const auto amp = url->find("&body=");
    ASSERT_NE(amp, std::string::npos);
    EXPECT_EQ(url->find('&', amp + 1), std::string::npos) << "only one separator: every & of the text is encoded";
    EXPECT_EQ(url->find('+'), std::string::npos);
    EXPECT_EQ(url->find(' '), std::string::npos);
    EXPECT_EQ(percentDecoded(url->substr(prefix.size(), amp - prefix.size())), "Pellomar Kit 1.2 beta");
    // amp + 6 skips the six characters of "&body=".
    EXPECT_EQ(percentDecoded(url->substr(amp + 6)), "Describe what happened:\n\n\n\n---\n" + text);
}

}  // namespace

// --- the welcome page's animation ----------------------------------------------

#include "PellomarCore/Core/WelcomeAnimation.h"
#include "PellomarCore/Testing/ManualScheduler.h"

namespace {
TEST(WelcomeAnimation, RevealsOneByOneThenMovesTheHighlightAndWraps) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    WelcomeAnimation animation(scheduler, 3, false);
    // start shows the first tool at once and one more after each revealStep. With three tools, all
    // are in after two steps, and one more step starts the first bounce on tool 0.
    animation.start();
    EXPECT_EQ(animation.shown(), 1u);
    scheduler.advance(WelcomeAnimation::revealStep * 2);
    EXPECT_EQ(animation.shown(), 3u);
    EXPECT_EQ(animation.bounce(), 0);
    scheduler.advance(WelcomeAnimation::revealStep);
    EXPECT_EQ(animation.bounce(), 1) << "the first tool bounces once all are in";
    EXPECT_EQ(animation.current(), 0u);
    // Each highlightStep moves current on by one and wraps from 2 back to 0, adding one bounce
    // each time, so the bounce count reaches 4.
    for (std::size_t expected : {1u, 2u, 0u}) {
        scheduler.advance(WelcomeAnimation::highlightStep);
        EXPECT_EQ(animation.current(), expected);
    }
    EXPECT_EQ(animation.bounce(), 4);

    animation.stop();
    // stop leaves the scheduler with no active timers.
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    animation.start();
    EXPECT_EQ(animation.shown(), 1u) << "showing the page again replays the reveal";
    EXPECT_EQ(animation.current(), 0u);
}

TEST(WelcomeAnimation, ReduceMotionShowsAllAtOnceAndStillMovesOn) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    // With reduce motion all four tools show at start, but the highlight still moves on each step.
    WelcomeAnimation animation(scheduler, 4, true);
    animation.start();
    EXPECT_EQ(animation.shown(), 4u);
    scheduler.advance(WelcomeAnimation::highlightStep);
    EXPECT_EQ(animation.current(), 1u);

    // With zero tools, start shows nothing and there is no tool to reveal.
    WelcomeAnimation empty(scheduler, 0, false);
    empty.start();
    EXPECT_EQ(empty.shown(), 0u);
}
}  // namespace

#include <fstream>

#include "PellomarCore/Core/Handbook.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {
TEST(Handbook, LanguageFallsBackToEnglishAndNeitherGivesNone) {
    TempDir dir;
    // An empty folder gives no file, whatever the language.
    EXPECT_EQ(Handbook::file(dir.path(), "nl"), std::nullopt);
    std::ofstream(dir / "getting-started.en.pdf") << "%PDF";
    std::ofstream(dir / "getting-started.nl.pdf") << "%PDF";
    EXPECT_EQ(Handbook::file(dir.path(), "nl"), dir / "getting-started.nl.pdf");
    // A language without its own PDF falls back to the English one.
    EXPECT_EQ(Handbook::file(dir.path(), "zh"), dir / "getting-started.en.pdf");

    struct Env {
        const char* language;
        const char* lang;
        const char* expected;
    };
    // Each case sets LANGUAGE and LANG and clears LC_ALL and LC_MESSAGES. An empty LANGUAGE defers
    // to LANG, the first entry of a colon list wins, C gives en, region and encoding are cut off,
    // and a LANGUAGE of C is passed over in favour of LANG.
    for (const Env& e : {Env{"", "nl_BE.UTF-8", "nl"}, Env{"zh_CN:en", "C.UTF-8", "zh"}, Env{"", "C", "en"},
                         Env{"", "en_GB.UTF-8", "en"}, Env{"C", "fr_FR", "fr"}}) {
        const ScopedEnv env{{"LANGUAGE", e.language}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", e.lang}};
        EXPECT_EQ(Handbook::preferredLanguage(), e.expected) << e.language << " " << e.lang;
    }
}
}  // namespace
