/*
 * Test fixtures for the window tests. PageTool is a ViewTool whose name, summary, symbol, help
 * steps, detail and optional settings and setup pages come from plain public fields that a test
 * sets directly. WindowTools hands its fakes map to makeProgramTools, builds a ToolRegistry over
 * an in-memory store, then gives each fake a readable name and symbol and switches the start set
 * on. Tests reach a tool through fakes to change what it reports, and they read mainsMade to tell
 * a reused main page from a rebuilt one.
 */
#pragma once
#include <QLabel>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "PellomarCore/Testing/WindowFakes.h"
#include "TestRegistry.h"

// A tool with everything the windows show: a summary, help steps, a main page,
// and on request a settings page and a first-run setup page.
class PageTool : public ViewTool {
public:
    PageTool(std::string id, ToolCategory category) : ViewTool(std::move(id), category) {}
    // An empty displayName falls back to the id, so a tool left unnamed still shows a title.
    std::string name() const override { return displayName.empty() ? id() : displayName; }
    std::string summary() const override { return summaryText; }
    std::string symbolName() const override { return symbol; }
    std::vector<std::string> helpSteps() const override { return steps; }
    // Each call builds a fresh label and counts it in mainsMade. The object name "mainOf:<id>" is
    // how the view tests find this page and check that it was kept.
    ViewPtr makeMain() override {
        ++mainsMade;
        auto page = std::make_unique<QLabel>(QString::fromStdString("Main page of " + id()));
        page->setObjectName(QStringLiteral("mainOf:") + QString::fromStdString(id()));
        page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        page->setMargin(20);
        return makeView(std::move(page));
    }
    ViewPtr makeSettings() override {
        // An empty ViewPtr means there is no settings page, so only the tools a test marks with
        // hasSettings offer one.
        if (!hasSettings) return {};
        auto page = std::make_unique<QLabel>(QString::fromStdString("Options of " + id()));
        page->setObjectName(QStringLiteral("settingsOf:") + QString::fromStdString(id()));
        return makeView(std::move(page));
    }
    ViewPtr makeOnboardingStep() override {
        if (!hasStep) return {};
        return makeView(std::make_unique<QLabel>(QStringLiteral("Choose how new files are named.")));
    }
    std::optional<std::string> diagnosticDetail() const override { return detail; }

    std::string displayName;
    std::string summaryText = "Does one small thing well.";
    std::string symbol = "gearshape";
    std::vector<std::string> steps{"Open the panel.", "Switch it on."};
    bool hasSettings = false;
    bool hasStep = false;
    std::optional<std::string> detail;
    // Counts makeMain calls, so a test can tell whether the window kept a page or asked for a new
    // one.
    int mainsMade = 0;
};

// The program's ten tools as PageTools, with names and symbols a person can read.
struct WindowTools {
    // Members are built in declaration order (store, fakes, registry), so the store and the map
    // exist before the registry is made from them; makeProgramTools fills fakes before the loop
    // below reads it.
    WindowTools() : registry(std::make_unique<ToolRegistry>(makeProgramTools(fakes), store)) {
        const std::map<std::string, std::pair<std::string, std::string>> looks{
            {"newFile", {"New file", "envelope"}},
            {"handySettings", {"Handy settings", "gearshape"}},
            {"shelf", {"Shelf", "book.fill"}},
            {"keepAwake", {"Keep awake", "power"}},
            {"shortcutGuide", {"Shortcut guide", "questionmark"}},
            {"showDesktop", {"Show desktop", "macwindow"}},
            {"lockWhenAway", {"Lock when away", "lock.shield"}},
            {"windowSnap", {"Window snap", "macwindow"}},
            {"finderKeys", {"File manager keys", "magnifyingglass"}},
            {"appearanceSchedule", {"Appearance schedule", "lightbulb.fill"}}};
        // looks.at throws for an id that has no entry, so every id that makeProgramTools adds must
        // be listed above.
        for (auto& [id, tool] : fakes) {
            tool->displayName = looks.at(id).first;
            tool->symbol = looks.at(id).second;
        }
        // Only New file gets a first-run setup page. When it is chosen, the onboarding counts four
        // pages.
        fakes["newFile"]->hasStep = true;
        registry->startEnabled();
    }
    // The :: qualifier reaches the free enableOnly from TestRegistry.h; without it the call would
    // recurse into this member.
    void enableOnly(std::initializer_list<const char*> ids) { ::enableOnly(*registry, ids); }

    MemoryDefaults store;
    std::map<std::string, PageTool*> fakes;
    std::unique_ptr<ToolRegistry> registry;
};
