#pragma once
#include <string>
#include <vector>

// What a drag dropped on the menu-bar icon holds, in the order of preference in
// which the icon takes it: local files, then other links, then plain text. Any
// program can drop, so the icon fills this only with checked values (absolute,
// canonical file paths; well-formed links; capped sizes).
struct DropPayload {
    std::vector<std::string> filePaths;
    std::vector<std::string> urls;
    std::string text;
    bool isEmpty() const { return filePaths.empty() && urls.empty() && text.empty(); }
};
