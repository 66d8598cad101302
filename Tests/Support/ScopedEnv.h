#pragma once
// Environment variables set for the life of a scope, then put back as they
// were: to their old value, or unset when they had none. However the test
// leaves the scope (a failed ASSERT returns early), the next test starts from
// the environment this one found.
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    // A value, or none to unset the variable.
    using Value = std::optional<std::string>;

    ScopedEnv(const char* name, const Value& value) { set(name, value); }
    ScopedEnv(std::initializer_list<std::pair<const char*, Value>> values) {
        for (const auto& [name, value] : values) set(name, value);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first.c_str(), it->second);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets (or unsets) a variable for the rest of the scope; at its end the
    // variable is put back as it was before the scope began.
    void set(const char* name, const Value& value) {
        bool known = false;
        for (const auto& entry : saved_) known = known || entry.first == name;
        if (!known) {
            const char* was = std::getenv(name);
            saved_.emplace_back(name, was ? Value(was) : std::nullopt);
        }
        put(name, value);
    }

private:
    static void put(const char* name, const Value& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<std::string, Value>> saved_;
};
