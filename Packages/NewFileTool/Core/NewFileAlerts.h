#pragma once
#include <string>
#include <vector>

// The New file tool's alerts: a message, its informative text and its buttons,
// shown modally in front of everything, answering which button was chosen. The
// program shows them as message boxes (MessageBoxAlerts); tests record them
// with FakeNewFileAlerts.
class NewFileAlerts {
public:
    struct Alert {
        enum class Style { informational, warning };
        Style style = Style::warning;
        std::string message;
        std::string informativeText;
        // Titles, the first one the default; empty: one default "OK" button.
        std::vector<std::string> buttons;
    };

    virtual ~NewFileAlerts() = default;
    // The index of the chosen button (0 for the default "OK").
    virtual int run(const Alert& alert) = 0;
};
