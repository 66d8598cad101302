#pragma once
#include <functional>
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

    // What became of a change made with setTracked().
    enum class Outcome {
        stored,   // the store holds it
        waiting,  // another process holds the store's lock: kept, read back from here, and stored later
        refused,  // it cannot be stored (the store logs why); nothing changed
    };
    using Settled = std::function<void(bool stored)>;
    // The same as set(), telling what became of the change. While it waits,
    // `settled` is called once, on the thread that settles it, with true once
    // the store holds the value and false once it never will (another process
    // stored the key first, a later change of the key replaced it, or the store
    // refused it); never when the store is destroyed first. A later change the
    // store refuses replaces a waiting one too: the key then keeps the value
    // stored before both, so a change told as not stored is never stored
    // later. A caller that must not go on before its value is stored goes on
    // from there: none waits for a lock on the main loop.
    virtual Outcome setTracked(const std::string& key, DefaultsValue value, Settled settled) {
        (void)settled;
        set(key, std::move(value));
        return Outcome::stored;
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
