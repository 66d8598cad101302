#include "PellomarCore/Linux/Plugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#include "PellomarCore/Core/Log.h"

Plugin::~Plugin() = default;

std::filesystem::path Plugin::folder() {
    if (const char* dir = std::getenv("PELLOMAR_PLUGIN_DIR"); dir && *dir) return dir;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "lib";
}

void* Plugin::symbol(const char* name) {
    if (!handle_ && !failed_) {
        const auto path = folder() / fileName_;
        // RTLD_LOCAL: its symbols serve only the calls made through here.
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            failed_ = true;
            const char* why = ::dlerror();
            Log(LogCategory::tools).error("Could not load " + path.string() + ": " + (why ? why : "unknown error"));
        }
    }
    if (!handle_) return nullptr;
    void* address = ::dlsym(handle_, name);
    if (!address) Log(LogCategory::tools).error("No " + std::string(name) + " in " + fileName_);
    return address;
}
