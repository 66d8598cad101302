#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Ends one connection to a Signal when it is destroyed or reset. Owned by
// whoever listens (a view, a controller), so a listener never outlives its
// connection. Safe to destroy after the Signal itself is gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    bool isConnected() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A list of listeners for one kind of change of an observable model. Emission
// is synchronous, on the caller's thread (the main thread); a listener may
// disconnect itself or others while the signal is being emitted.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Slot slot) {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        state_->entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto entry = weakEntry.lock();
            if (!entry) return;
            entry->alive = false;
            if (auto state = weakState.lock()) {
                auto& list = state->entries;
                list.erase(std::remove(list.begin(), list.end(), entry), list.end());
            }
        });
    }

    void emit(Args... args) const {
        auto snapshot = state_->entries;  // listeners may connect or disconnect meanwhile
        for (const auto& entry : snapshot) {
            if (entry->alive) entry->slot(args...);
        }
    }
    void operator()(Args... args) const { emit(args...); }

    std::size_t listenerCount() const { return state_->entries.size(); }

private:
    struct Entry {
        Slot slot;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

// A signal that runs its source's start hook when the first listener
// connects, so that nothing is asked of the system while nobody listens.
template <typename... Args>
class LazySignal : public Signal<Args...> {
public:
    [[nodiscard]] Subscription connect(typename Signal<Args...>::Slot slot) {
        if (auto first = std::exchange(firstListener_, nullptr)) first();
        return Signal<Args...>::connect(std::move(slot));
    }
    // Runs `start` once, when the first listener connects.
    void onFirstListener(std::function<void()> start) { firstListener_ = std::move(start); }

private:
    std::function<void()> firstListener_;
};

// Keeps several subscriptions alive together, for owners that listen to many models.
class SubscriptionBag {
public:
    void add(Subscription subscription) { items_.push_back(std::move(subscription)); }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<Subscription> items_;
};
