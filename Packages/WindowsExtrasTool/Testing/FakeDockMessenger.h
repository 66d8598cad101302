#pragma once
#include <functional>
#include <string>
#include <vector>

#include "WindowsExtrasTool/Core/DockMessenger.h"

// A messenger for tests: records what was sent and answers as the test says.
class FakeDockMessenger final : public DockMessenger {
public:
    bool send(const std::string& notification) override {
        sent.push_back(notification);
        if (onSend) onSend();
        return works;
    }
    bool works = true;
    std::vector<std::string> sent;
    std::function<void()> onSend;
};
