#pragma once
#include "NewFileTool/Core/NewFileAlerts.h"

// The New file tool's alerts as modal message boxes, brought to the front.
// Texts are shown as plain text.
class MessageBoxAlerts final : public NewFileAlerts {
public:
    int run(const Alert& alert) override;
};
