/*
 * Finds each module's resource folder and looks its texts up through GNU gettext. searchRoot
 * places the folders by an environment override or by the running binary's location. find builds a
 * Bundle, whose constructor binds the module's text domain to its locale folder, and module keeps
 * one Bundle per name for the process's life, under a mutex, aborting when the folder is absent.
 * setLanguage changes LANGUAGE and makes gettext reload, so later localized() calls switch
 * language.
 */
#include "PellomarCore/Core/Bundle.h"

#include <dlfcn.h>
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

extern "C" int _nl_msg_cat_cntr;  // GNU gettext: bumping it drops cached translations

namespace fs = std::filesystem;

namespace {
std::mutex bundlesMutex;
std::map<std::string, std::unique_ptr<Bundle>>& bundles() {
    static std::map<std::string, std::unique_ptr<Bundle>> b;
    return b;
}

fs::path binaryFolder() {
    Dl_info info{};
    // dladdr on a function of this file names the object holding this code, a shared library when
    // loaded as one; a relative or missing name falls back to /proc/self/exe.
    if (::dladdr(reinterpret_cast<void*>(&binaryFolder), &info) && info.dli_fname && info.dli_fname[0] == '/') {
        // A module loaded through a link (the file-manager extension in the file
        // manager's folder) finds the bundles beside its real file.
        std::error_code ec;
        const fs::path real = fs::canonical(info.dli_fname, ec);
        return (ec ? fs::path(info.dli_fname) : real).parent_path();
    }
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    // On failure the empty path makes searchRoot the relative share/pellomar-kit under the working
    // folder.
    return ec ? fs::path() : exe.parent_path();
}
}  // namespace

fs::path Bundle::searchRoot() {
    if (const char* v = std::getenv("PELLOMAR_SHARE_DIR"); v && *v) return v;
    return binaryFolder().parent_path() / "share" / "pellomar-kit";
}

Bundle::Bundle(std::string module, std::string name, fs::path path)
    : module_(std::move(module)), name_(std::move(name)), path_(std::move(path)) {
    ::bindtextdomain(module_.c_str(), (path_ / "locale").c_str());
    ::bind_textdomain_codeset(module_.c_str(), "UTF-8");
}

std::optional<Bundle> Bundle::find(const std::string& moduleName) {
    const std::string name = moduleName + "_" + moduleName;
    std::error_code ec;
    const fs::path path = searchRoot() / name;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    return Bundle(moduleName, name, path);
}

const Bundle& Bundle::module(const std::string& moduleName) {
    std::lock_guard lock(bundlesMutex);
    // Each Bundle sits behind a unique_ptr, so the returned reference stays valid as the map
    // grows.
    auto& slot = bundles()[moduleName];
    if (!slot) {
        auto found = find(moduleName);
        if (!found) {
            std::fprintf(stderr, "unable to find bundle named %s_%s\n", moduleName.c_str(), moduleName.c_str());
            std::fflush(stderr);
            std::abort();
        }
        slot = std::make_unique<Bundle>(std::move(*found));
    }
    return *slot;
}

std::string Bundle::localized(const char* english) const {
    if (!english || !*english) return english ? english : "";
    return ::dgettext(module_.c_str(), english);
}

namespace Localization {

void setLanguage(const std::string& code) {
    if (code.empty()) {
        ::unsetenv("LANGUAGE");
    } else {
        ::setenv("LANGUAGE", code.c_str(), 1);
        // gettext ignores LANGUAGE under the plain "C" locale.
        const char* current = std::setlocale(LC_MESSAGES, nullptr);
        // Only a C or POSIX locale is switched, to a UTF-8 C locale under either spelling; any
        // other locale is left as the user set it.
        if (!current || std::string(current) == "C" || std::string(current) == "POSIX") {
            if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.utf8");
        }
    }
    ++_nl_msg_cat_cntr;
}

}  // namespace Localization
