#pragma once
#include <QLabel>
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
class ViewTool : public FakeTool {
public:
    using FakeTool::FakeTool;
    ViewPtr makeStatus() override {
        auto label = std::make_unique<StatusLabel>();
        label->setPlainText(QString::fromStdString(status));
        return makeView(std::move(label));
    }
    ViewPtr makeControl() override { return makeView(std::make_unique<QLabel>(QStringLiteral("ctl"))); }
    std::string status = "Ready";
};

// A registry over the program's ten tools as ViewTools.
using TestRegistry = RegistryFixture<ViewTool>;
