/*
 * Thin wrappers over the shared defaults under one key. Absent or mistyped values read as empty,
 * and store reports the tracked outcome.
 */
#include "NewFileTool/Core/CutList.h"

std::vector<std::string> CutList::paths() const {
    return defaults.textList(key).value_or(std::vector<std::string>{});
}

void CutList::set(const std::vector<std::string>& paths) const {
    defaults.set(key, DefaultsValue::textList(paths));
}

Defaults::Outcome CutList::store(const std::vector<std::string>& paths) const {
    return defaults.setTracked(key, DefaultsValue::textList(paths), {});
}

void CutList::clear() const {
    defaults.remove(key);
}
