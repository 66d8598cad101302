#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PellomarCore/Core/DefaultsValue.h"

// A typed key-value store of settings: the program's standard defaults, or a
// named suite such as the application group's shared one. Absent is not the
// same as present; each typed reader gives none when the key is absent or
// holds another type, and each caller decides what that reads as.
class Defaults {
public:
    virtual ~Defaults() = default;

    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, DefaultsValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // The same as set() and remove(), telling whether the store now holds the
    // change. A caller that must not lose a value (a refused write is only
    // logged by set()) uses these and retries or tells the user.
    virtual bool trySet(const std::string& key, DefaultsValue value) {
        set(key, std::move(value));
        return true;
    }
    virtual bool tryRemove(const std::string& key) {
        remove(key);
        return true;
    }
    // Every stored key and value, as of now.
    virtual std::map<std::string, DefaultsValue> snapshot() const = 0;

    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::vector<std::string>> textList(const std::string& key) const;
    std::optional<DefaultsValue::Data> data(const std::string& key) const;
    std::optional<DefaultsDate> date(const std::string& key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(const std::string& key) const;
    bool contains(const std::string& key) const { return object(key).has_value(); }
};

// A store that lives in memory only, for tests and as a last resort.
class MemoryDefaults final : public Defaults {
public:
    MemoryDefaults() : values_(std::make_shared<std::map<std::string, DefaultsValue>>()) {}
    // A second store object over the same values, as two reads of one suite give.
    MemoryDefaults sharing() const { return MemoryDefaults(values_); }

    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;
    std::map<std::string, DefaultsValue> snapshot() const override { return *values_; }

private:
    explicit MemoryDefaults(std::shared_ptr<std::map<std::string, DefaultsValue>> values) : values_(std::move(values)) {}
    std::shared_ptr<std::map<std::string, DefaultsValue>> values_;
};
