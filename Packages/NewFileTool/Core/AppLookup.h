#pragma once
#include <string>
#include <vector>

// Which applications are installed and which open a given content type: the
// question behind the file kinds that are offered only when something can edit
// them. Cannot fail: anything unknown simply counts as not installed or as no
// editor. The Linux form answers from the desktop's application entries.
class AppLookup {
public:
    virtual ~AppLookup() = default;
    // Whether an application with this bundle identifier is installed.
    virtual bool isInstalled(const std::string& bundleIdentifier) const = 0;
    // The identifiers of the applications that can open the content type
    // `typeIdentifier` (a uniform type identifier such as "public.png").
    virtual std::vector<std::string> editors(const std::string& typeIdentifier) const = 0;
};
