#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellomar-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the XDG folders at a fresh temporary folder for the life of a test.
class ScopedXdgHome {
public:
    ScopedXdgHome() {
        set("XDG_CONFIG_HOME", dir_.path() / "config");
        set("XDG_DATA_HOME", dir_.path() / "data");
        std::filesystem::create_directories(dir_.path() / "config");
        std::filesystem::create_directories(dir_.path() / "data");
    }
    ~ScopedXdgHome() {
        restore("XDG_CONFIG_HOME", oldConfig_);
        restore("XDG_DATA_HOME", oldData_);
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    void set(const char* name, const std::filesystem::path& value) {
        const char* old = std::getenv(name);
        (std::string(name) == "XDG_CONFIG_HOME" ? oldConfig_ : oldData_) = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    static void restore(const char* name, const std::string& value) {
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    TempDir dir_;
    std::string oldConfig_, oldData_;
};

// Points the system-wide XDG folders (XDG_DATA_DIRS, XDG_CONFIG_DIRS) at fresh
// empty folders for the life of a test, so that what the machine has
// installed (desktop entries, MIME associations) cannot change its result.
class ScopedXdgSystemDirs {
public:
    ScopedXdgSystemDirs() : oldData_(saved("XDG_DATA_DIRS")), oldConfig_(saved("XDG_CONFIG_DIRS")) {
        std::filesystem::create_directories(dir_ / "data");
        std::filesystem::create_directories(dir_ / "config");
        ::setenv("XDG_DATA_DIRS", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir_ / "config").c_str(), 1);
    }
    ~ScopedXdgSystemDirs() {
        restore("XDG_DATA_DIRS", oldData_);
        restore("XDG_CONFIG_DIRS", oldConfig_);
    }
    ScopedXdgSystemDirs(const ScopedXdgSystemDirs&) = delete;
    ScopedXdgSystemDirs& operator=(const ScopedXdgSystemDirs&) = delete;

private:
    static std::optional<std::string> saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    TempDir dir_;
    std::optional<std::string> oldData_, oldConfig_;
};
