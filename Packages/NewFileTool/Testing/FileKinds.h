#pragma once
#include <cstdlib>
#include <string>

#include "NewFileTool/Core/FileKind.h"

// The catalogue's kind with identifier `id`; a test naming a kind the catalogue
// lacks is itself wrong, so it stops there.
inline const FileKind& kindWithID(const std::string& id) {
    for (const auto& kind : FileKind::all())
        if (kind.id == id) return kind;
    std::abort();
}
