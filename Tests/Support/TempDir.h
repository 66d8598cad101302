#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ScopedEnv.h"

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
        std::filesystem::create_directories(dir_.path() / "config");
        std::filesystem::create_directories(dir_.path() / "data");
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_{{"XDG_CONFIG_HOME", (dir_.path() / "config").string()}, {"XDG_DATA_HOME", (dir_.path() / "data").string()}};
};

// Points the system-wide XDG folders (XDG_DATA_DIRS, XDG_CONFIG_DIRS) at fresh
// empty folders for the life of a test, so that what the machine has
// installed (desktop entries, MIME associations) cannot change its result.
class ScopedXdgSystemDirs {
public:
    ScopedXdgSystemDirs() {
        std::filesystem::create_directories(dir_ / "data");
        std::filesystem::create_directories(dir_ / "config");
    }

private:
    TempDir dir_;
    ScopedEnv env_{{"XDG_DATA_DIRS", (dir_ / "data").string()}, {"XDG_CONFIG_DIRS", (dir_ / "config").string()}};
};
