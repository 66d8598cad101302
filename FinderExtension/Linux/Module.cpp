// The three entry points through which the file manager loads the extension.
// Only these are exported; every other symbol of the module, including the
// static libraries linked into it, stays private to it.
#include <glib-object.h>

#include "FinderExtension/Linux/MenuProvider.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/Log.h"

namespace {
GType types[1];
int typeCount = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void nautilus_module_initialize(GTypeModule* module) {
    // The texts come from the program's resource bundles beside the module: a
    // module without them offers nothing rather than stopping the file manager.
    for (const char* name : {"NewFileTool", "PellomarKitFinder"}) {
        if (!Bundle::find(name)) {
            Log(LogCategory::finderExtension)
                .error("No resource bundle %{public}s under %{public}s: the extension offers nothing", name,
                       Bundle::searchRoot().string());
            return;
        }
    }
    try {
        types[0] = MenuProvider::registerType(module);
        typeCount = 1;
    } catch (...) {
        typeCount = 0;
    }
}

__attribute__((visibility("default"))) void nautilus_module_list_types(const GType** list, int* count) {
    *list = types;
    *count = typeCount;
}

__attribute__((visibility("default"))) void nautilus_module_shutdown(void) {}

}  // extern "C"
