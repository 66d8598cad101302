#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"

// The AppLookup of a Linux desktop, answered from the installed desktop entries
// ($XDG_DATA_HOME and $XDG_DATA_DIRS, applications/*.desktop, their MimeType=)
// and the mimeapps.list associations the user and the system added or removed.
//
// Content types are MIME types here: a fixed table maps the type identifiers
// the catalogue asks about to their MIME types, and an application identifier
// is its desktop-file ID without ".desktop". Linux has no applications under
// the catalogue's bundle identifiers, so a bundle identifier counts as
// installed when some installed application opens the documents of that
// application (an editor of Word documents stands for Word). Identifiers
// without an entry in the table (the iWork applications, which nothing on
// Linux edits) are never installed.
//
// The desktop entries are read once per lookup object, on first use: make a
// new one for each question round (one menu build), so changes show up.
class SystemAppLookup final : public AppLookup {
public:
    SystemAppLookup();
    ~SystemAppLookup() override;

    bool isInstalled(const std::string& bundleIdentifier) const override;
    std::vector<std::string> editors(const std::string& typeIdentifier) const override;

    // The MIME type of a bundle identifier's documents, or of a type identifier; empty when unknown.
    static std::string mimeTypeForApplication(const std::string& bundleIdentifier);
    static std::string mimeTypeForType(const std::string& typeIdentifier);
    // The desktop-file IDs of the applications that open `mimeType`, most preferred first.
    std::vector<std::string> applicationsFor(const std::string& mimeType) const;

private:
    struct Index;
    const Index& index() const;
    mutable std::unique_ptr<Index> index_;
};
