#pragma once
#include <QLabel>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/RegistryFixture.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/Views.h"

// A fake tool with a status line and a quick control, as the panel shows them.
// Its status can change while its view is shown, as a real tool's does.
class ViewTool : public FakeTool {
public:
    using FakeTool::FakeTool;
    ViewPtr makeStatus() override {
        auto label = std::make_unique<StatusLabel>();
        label->setPlainText(QString::fromStdString(status));
        statusView = label.get();
        return makeView(std::move(label));
    }
    ViewPtr makeControl() override { return makeView(std::make_unique<QLabel>(QStringLiteral("ctl"))); }
    void setStatus(std::string text) {
        status = std::move(text);
        if (statusView) statusView->setPlainText(QString::fromStdString(status));
    }
    std::string status = "Ready";
    QPointer<StatusLabel> statusView;  // the last status view made, while it lives
};

// A registry over the program's ten tools as ViewTools.
using TestRegistry = RegistryFixture<ViewTool>;
