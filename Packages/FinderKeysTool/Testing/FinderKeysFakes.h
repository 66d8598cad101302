/*
 * Test doubles for the key tap, the front-program source and the focus inspector, held in memory
 * and driven directly by tests. FakeKeyTap keeps the handler given to create() and runs it
 * synchronously for down() and up(), counting create, enable and destroy calls.
 * FakeApplicationActivation emits through its signal whenever a test calls activate().
 * FakeFocusInspector returns its settable readings and records how often, and for which process,
 * it was read.
 */
#pragma once
#include <optional>
#include <vector>

#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "FinderKeysTool/Core/FocusInspector.h"
#include "FinderKeysTool/Core/KeyTap.h"
#include "PellomarCore/Core/ToolPermission.h"

// A key tap in memory: tests send events through it as the session would.
class FakeKeyTap final : public KeyTap {
public:
    // When set, create() returns before counting or storing the handler.
    bool refuse = false;  // the session refuses to create the tap
    int creates = 0;
    int enables = 0;
    int destroys = 0;

    bool create(Handler handler) override {
        if (refuse) return false;
        ++creates;
        handler_ = std::move(handler);
        return true;
    }
    void enable() override { ++enables; }
    void destroy() override {
        ++destroys;
        // With the handler cleared, send() passes every event through unchanged.
        handler_ = nullptr;
    }
    void setListening(bool on) override { listening = on; }
    bool listening = false;
    bool isCreated() const { return static_cast<bool>(handler_); }

    // What the focused program receives for the event: the replacement, or the event itself.
    KeyStroke send(KeyTapEvent::Type type, KeyStroke stroke) {
        if (!handler_) return stroke;
        // A handler answering none leaves the stroke as it was sent.
        return handler_(KeyTapEvent{type, stroke}).value_or(stroke);
    }
    KeyStroke down(std::int64_t code, std::uint64_t flags = 0) { return send(KeyTapEvent::Type::keyDown, {code, flags}); }
    KeyStroke up(std::int64_t code, std::uint64_t flags = 0) { return send(KeyTapEvent::Type::keyUp, {code, flags}); }

private:
    Handler handler_;
};

// The front program, switched by the test.
class FakeApplicationActivation final : public ApplicationActivation {
public:
    std::optional<RunningApplication> front;

    std::optional<RunningApplication> frontmost() const override { return front; }
    Subscription observe(std::function<void(std::optional<RunningApplication>)> observer) override {
        return activated_.connect(std::move(observer));
    }
    void activate(std::optional<RunningApplication> application) {
        // front is set before emitting, so an observer that calls frontmost() sees the new
        // program.
        front = application;
        activated_.emit(application);
    }
    // The default pids differ, so tests can also tell the two programs apart by process.
    static RunningApplication finder(std::int32_t pid = 321) { return {pid, FinderAutomation::finderBundleIdentifier}; }
    static RunningApplication other(std::int32_t pid = 654) { return {pid, std::string("org.example.Editor")}; }

private:
    Signal<std::optional<RunningApplication>> activated_;
};

// The focused element, as the test sets it; counts the questions asked.
class FakeFocusInspector final : public FocusInspector {
public:
    FocusReadings readings{true, std::string("AXOutline"), std::string("AXStandardWindow"), false};
    int reads = 0;
    int prepares = 0;
    std::optional<std::int32_t> lastProcess;

    bool isAvailable() const override { return available_; }
    void setAvailable(bool available) {
        available_ = available;
        // Emits on every call, even when availability did not change.
        availabilityChanged.emit();
    }

    void prepare() override { ++prepares; }

    FocusReadings read(std::int32_t processIdentifier) override {
        ++reads;
        // Lets tests check which program the focus was asked about.
        lastProcess = processIdentifier;
        return readings;
    }

private:
    bool available_ = true;
};
