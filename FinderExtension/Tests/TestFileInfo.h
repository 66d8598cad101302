#pragma once
#include <nautilus-extension.h>

#include <string>

// A file-info object of the tests' own, as Nautilus hands them to a menu
// provider: a location (any URI) and whether it is a folder.
namespace TestFileInfo {
// A new object (the caller owns the reference).
NautilusFileInfo* make(const std::string& uri, bool isDirectory);
// The same for a local path.
NautilusFileInfo* forPath(const std::string& path, bool isDirectory);
}  // namespace TestFileInfo
