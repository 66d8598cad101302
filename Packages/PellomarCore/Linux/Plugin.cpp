#include "PellomarCore/Linux/Plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "PellomarCore/Core/Log.h"

namespace {
std::filesystem::path& testFolder() {
    static std::filesystem::path folder;
    return folder;
}

std::string dlopenError() {
    const char* why = ::dlerror();
    return why ? why : "unknown error";
}
}  // namespace

Plugin::~Plugin() = default;

void Plugin::setFolderForTests(std::filesystem::path folder) {
    testFolder() = std::move(folder);
}

std::filesystem::path Plugin::folder() {
    if (!testFolder().empty()) return testFolder();
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "lib";
}

void* Plugin::symbol(const char* name) {
    if (!handle_ && !failed_) {
        const auto path = folder() / fileName_;
        // Only a regular file: dlopen opens without O_NONBLOCK, so a FIFO at the
        // name would block it until a writer came. RTLD_LOCAL: the library's
        // symbols serve only the calls made through here.
        struct stat st {};
        std::string why;
        if (::stat(path.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            why = "not a regular file";
        else if (handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); !handle_)
            why = dlopenError();
        if (!handle_) {
            failed_ = true;
            Log(LogCategory::tools).error("Could not load " + path.string() + ": " + why);
        }
    }
    if (!handle_) return nullptr;
    void* address = ::dlsym(handle_, name);
    if (!address) Log(LogCategory::tools).error("No " + std::string(name) + " in " + fileName_);
    return address;
}
