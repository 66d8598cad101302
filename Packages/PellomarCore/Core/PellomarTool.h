#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/DropPayload.h"
#include "PellomarCore/Core/MenuBarIndicator.h"
#include "PellomarCore/Core/PermissionUse.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/ToolCategory.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Core/View.h"

// One tool of the suite as the shell sees it. The registry alone calls start()
// and stop(); everything else only reads. Views are built fresh on every call
// and owned by the caller (see View.h). All calls happen on the main thread.
class PellomarTool {
public:
    virtual ~PellomarTool() = default;

    virtual std::string id() const = 0;
    virtual std::string name() const = 0;
    virtual std::string summary() const = 0;
    virtual std::string symbolName() const = 0;
    virtual ToolCategory category() const = 0;
    virtual std::vector<PermissionUse> permissionUses() const = 0;
    virtual MenuBarIndicator menuBarIndicator() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual ViewPtr makeStatus() = 0;
    virtual ViewPtr makeControl() = 0;
    virtual ViewPtr makeMain() = 0;
    virtual ViewPtr makeSettings() { return {}; }
    virtual std::vector<std::string> helpSteps() const = 0;
    // The tool is doing something now: by default, it asks for an icon state.
    virtual bool isActive() const { return menuBarIndicator() != MenuBarIndicator::none; }
    // A permission that an active use needs is missing, as the tool's permission
    // probes answer now.
    virtual bool needsAttention() const;
    // Offer of a drop on the menu-bar icon; true when the tool took it.
    virtual bool handleIconDrop(const DropPayload&) { return false; }
    virtual ViewPtr makeOnboardingStep() { return {}; }
    virtual std::optional<std::string> diagnosticDetail() const { return std::nullopt; }

    // Emitted by the tool whenever something it shows may have changed (its
    // status, indicator, activity). The registry and views listen to it.
    Signal<> stateChanged;

protected:
    PellomarTool() = default;
    // A tool made by the composition root asks its permissions through these.
    explicit PellomarTool(PermissionServices permissions) : permissions_(permissions) {}
    const PermissionServices& permissions() const { return permissions_; }

private:
    PermissionServices permissions_;
};
