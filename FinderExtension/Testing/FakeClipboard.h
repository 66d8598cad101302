#pragma once
#include <optional>
#include <string>

#include "FinderExtension/Core/Clipboard.h"

// A clipboard that keeps what was put on it; none until something was.
class FakeClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override { text_ = text; }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};
