#pragma once
#include <cctype>
#include <filesystem>
#include <string>

// A readable name for a parameterised case: its `name` with every character gtest refuses made an underscore.
inline auto caseName = [](const auto& info) {
    std::string n = info.param.name;
    for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
};

// A helper program built beside the running test program, in the same build
// variant: the sanitizer build's tests start the sanitizer build of the helper.
inline std::string siblingProgram(const std::string& name) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string own = self.filename().string();
    const bool sanitized = own.size() > 4 && own.substr(own.size() - 4) == "_san";
    return (self.parent_path() / (sanitized ? name + "_san" : name)).string();
}
