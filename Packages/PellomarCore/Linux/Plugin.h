#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

// A part of the program kept in a shared library of its own and loaded on its
// first use, so that the libraries only it needs (GIO, the network stack, ...)
// are not loaded, relocated and initialised while the program starts. The
// library lies in lib/ beside the program's bin/ folder, in the build tree as
// once installed, and nowhere else: only a test may name another folder.
// Only a regular file is loaded (a FIFO or a device there would block the
// load for good).
//
// A plug-in exports plain C functions that make the adapters it holds; their
// types are the program's own ports, so both sides must come from one build:
// the file name carries no version and nothing else may load it.
class Plugin {
public:
    explicit Plugin(std::string fileName) : fileName_(std::move(fileName)) {}
    ~Plugin();  // the library stays loaded: objects it made may still be alive
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The exported function `name`, loading the library at the first call;
    // null when the library or the function cannot be found (logged once).
    template <typename F>
    F* function(const char* name) {
        return reinterpret_cast<F*>(symbol(name));
    }
    bool isLoaded() const { return handle_ != nullptr; }

    // The folder plug-ins are looked for in.
    static std::filesystem::path folder();
    // Makes plug-ins be looked for in `folder` from now on; empty: lib/ again.
    // For tests only, before any plug-in is used on another thread.
    static void setFolderForTests(std::filesystem::path folder);

private:
    void* symbol(const char* name);

    std::string fileName_;
    void* handle_ = nullptr;
    bool failed_ = false;
};

// An object that a plug-in's entry point makes (an adapter), made at the first
// get() from whichever thread asks first and kept from then on; null when the
// plug-in or its entry cannot be found (Plugin logs why). `Args` are the
// entry's arguments, passed by the first get() only.
template <typename T, typename... Args>
class PluginObject {
public:
    PluginObject(std::string file, const char* entry) : plugin_(std::move(file)), entry_(entry) {}

    T* get(Args... args) {
        std::call_once(made_, [&] {
            if (auto* make = plugin_.function<T*(Args...)>(entry_)) object_.reset(make(args...));
        });
        return object_.get();
    }

private:
    Plugin plugin_;
    const char* entry_;
    std::once_flag made_;
    std::unique_ptr<T> object_;
};
