#pragma once
#include <cerrno>

// Why an install ended without replacing anything. `file` carries what went
// wrong with a file step, read from the system's error number: a missing
// permission, a full disk or quota, a read-only file system, or anything else.
enum class FileCause { noPermission, diskFull, readOnly, other };

inline FileCause fileCause(int errorNumber) {
    switch (errorNumber) {
        case EPERM:
        case EACCES:
            return FileCause::noPermission;
        case ENOSPC:
        case EDQUOT:
            return FileCause::diskFull;
        case EROFS:
            return FileCause::readOnly;
        default:
            return FileCause::other;
    }
}

struct InstallError {
    enum class Kind { file, download, checksum, mount, noApp, signature, notWritable, changed };
    Kind kind = Kind::file;
    FileCause cause = FileCause::other;  // meaningful for `file` only

    static InstallError file(int errorNumber) { return {Kind::file, fileCause(errorNumber)}; }
    bool operator==(const InstallError& other) const {
        return kind == other.kind && (kind != Kind::file || cause == other.cause);
    }
};
