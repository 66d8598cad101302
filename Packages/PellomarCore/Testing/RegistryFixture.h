#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/FakeTool.h"

// A registry over the program's ten tools (as fakes of type T) and a store the
// test can seed before the registry reads it, and inspect afterwards.
template <typename T = FakeTool>
struct RegistryFixture {
    explicit RegistryFixture(std::function<void(Defaults&)> seed = {}) {
        if (seed) seed(store);
        registry = std::make_unique<ToolRegistry>(makeProgramTools(fakes), store);
    }
    void enableOnly(std::initializer_list<const char*> ids) { ::enableOnly(*registry, ids); }
    std::vector<std::string> storedList(const char* key) const {
        return store.textList(key).value_or(std::vector<std::string>{{"<absent>"}});
    }

    MemoryDefaults store;
    std::map<std::string, T*> fakes;
    std::unique_ptr<ToolRegistry> registry;
};
