#include "PellomarCore/Core/FileDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const Log& log() {
    static const Log l(LogCategory::tools);
    return l;
}

// Each value is an object with one key naming its type, so every type survives
// a round trip through the file.
json encodeValue(const DefaultsValue& v) {
    switch (v.type()) {
        case DefaultsValue::Type::boolean:
            return {{"bool", *v.asBoolean()}};
        case DefaultsValue::Type::integer:
            return {{"int", *v.asInteger()}};
        case DefaultsValue::Type::real:
            return {{"double", *v.asReal()}};
        case DefaultsValue::Type::text:
            return {{"string", *v.asText()}};
        case DefaultsValue::Type::data:
            return {{"data", Base64::encode(*v.asData())}};
        case DefaultsValue::Type::date:
            return {{"date", v.asDate()->secondsSinceReferenceDate}};
        case DefaultsValue::Type::list: {
            json arr = json::array();
            for (const auto& e : *v.asList()) arr.push_back(encodeValue(e));
            return {{"array", arr}};
        }
        case DefaultsValue::Type::dictionary: {
            json obj = json::object();
            for (const auto& [k, e] : *v.asDictionary()) obj[k] = encodeValue(e);
            return {{"dict", obj}};
        }
    }
    return nullptr;
}

std::optional<DefaultsValue> decodeValue(const json& j) {
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    const auto first = j.begin();
    const std::string tag = first.key();
    const json& v = first.value();
    if (tag == "bool" && v.is_boolean()) return DefaultsValue(v.get<bool>());
    if (tag == "int" && v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return DefaultsValue(v.get<std::int64_t>());
    }
    if (tag == "double" && v.is_number()) return DefaultsValue(v.get<double>());
    if (tag == "string" && v.is_string()) return DefaultsValue(v.get<std::string>());
    if (tag == "data" && v.is_string()) {
        auto bytes = Base64::decode(v.get<std::string>());
        if (!bytes) return std::nullopt;
        return DefaultsValue(std::move(*bytes));
    }
    if (tag == "date" && v.is_number()) return DefaultsValue(DefaultsDate{v.get<double>()});
    if (tag == "array" && v.is_array()) {
        DefaultsValue::List list;
        for (const auto& e : v) {
            auto d = decodeValue(e);
            if (!d) return std::nullopt;
            list.push_back(std::move(*d));
        }
        return DefaultsValue(std::move(list));
    }
    if (tag == "dict" && v.is_object()) {
        DefaultsValue::Dictionary dict;
        for (const auto& [k, e] : v.items()) {
            auto d = decodeValue(e);
            if (!d) return std::nullopt;
            dict.insert_or_assign(k, std::move(*d));
        }
        return DefaultsValue(std::move(dict));
    }
    return std::nullopt;
}

// Holds an exclusive flock on the suite's lock file for as long as it lives.
class FileLock {
public:
    explicit FileLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

fs::path FileDefaults::pathForSuite(const std::string& suiteName) {
    return FileSystem::configHome() / "pellomar-kit" / (suiteName + ".json");
}

std::unique_ptr<FileDefaults> FileDefaults::openSuite(const std::string& suiteName) {
    const auto file = pathForSuite(suiteName);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!fs::is_directory(file.parent_path(), ec)) return nullptr;
    ::chmod(file.parent_path().c_str(), 0700);
    return std::make_unique<FileDefaults>(file);
}

FileDefaults::FileDefaults(fs::path file) : file_(std::move(file)), lockFile_(file_.string() + ".lock") {}

std::string FileDefaults::encode(const std::map<std::string, DefaultsValue>& values) {
    json obj = json::object();
    for (const auto& [k, v] : values) obj[k] = encodeValue(v);
    return json{{"format", 1}, {"values", obj}}.dump(1) + "\n";
}

std::optional<std::map<std::string, DefaultsValue>> FileDefaults::decode(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("values");
    if (it == doc.end() || !it->is_object()) return std::nullopt;
    std::map<std::string, DefaultsValue> out;
    for (const auto& [k, v] : it->items()) {
        auto d = decodeValue(v);
        if (!d) return std::nullopt;
        out.insert_or_assign(k, std::move(*d));
    }
    return out;
}

namespace {
bool statStamp(const fs::path& p, struct stat& st) {
    return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

FileDefaults::Stamp FileDefaults::stampOf(const struct stat& st) {
    return Stamp{st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

void FileDefaults::refreshLocked(bool haveFileLock) const {
    struct stat st {};
    if (!statStamp(file_, st)) {
        values_.clear();
        loaded_ = Stamp{};
        return;
    }
    const Stamp now = stampOf(st);
    if (loaded_ && *loaded_ == now) return;

    auto text = FileSystem::readFile(file_, 64 * 1024 * 1024);
    auto decoded = text ? decode(*text) : std::nullopt;
    if (decoded) {
        values_ = std::move(*decoded);
        loaded_ = now;
        return;
    }
    // Unreadable: keep the file for the user under a new name and start empty.
    std::optional<FileLock> lock;
    if (!haveFileLock) lock.emplace(lockFile_);
    struct stat again {};
    if (statStamp(file_, again) && again.st_ino == st.st_ino) {
        auto aside = FileSystem::renameToFreeSibling(file_, ".corrupt");
        if (aside) {
            log().error("Suite file could not be read; set aside as %{public}s", aside->string());
        } else {
            log().error("Suite file could not be read and could not be set aside: %{public}s", file_.string());
        }
    }
    values_.clear();
    loaded_.reset();
}

std::optional<DefaultsValue> FileDefaults::object(const std::string& key) const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, DefaultsValue> FileDefaults::snapshot() const {
    std::lock_guard guard(mutex_);
    refreshLocked();
    return values_;
}

void FileDefaults::set(const std::string& key, DefaultsValue value) {
    change(key, std::move(value));
}
void FileDefaults::remove(const std::string& key) {
    change(key, std::nullopt);
}

void FileDefaults::change(const std::string& key, const std::optional<DefaultsValue>& value) {
    std::lock_guard guard(mutex_);
    FileLock lock(lockFile_);
    refreshLocked(true);  // under the lock: start from what is on disk now
    if (value) {
        values_.insert_or_assign(key, *value);
    } else {
        if (!values_.count(key)) return;
        values_.erase(key);
    }
    if (!FileSystem::writeAtomically(file_, encode(values_), 0600)) {
        log().error("Could not write suite file %{public}s", file_.string());
        loaded_.reset();
        return;
    }
    // What is on disk is what we hold: note its stamp instead of reading it back.
    struct stat st {};
    if (statStamp(file_, st)) {
        loaded_ = stampOf(st);
    } else {
        loaded_.reset();
    }
}
