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

// The module's log lines go to GLib's structured log, as the file manager's own
// do (the journal on a desktop), under the program's identifier with the
// category as a field. Errors become warnings: GLib's error level ends the process.
void logToGLib(const LogRecord& record) {
    GLogLevelFlags level = G_LOG_LEVEL_MESSAGE;
    switch (record.level) {
        case LogRecord::Level::debug:
            level = G_LOG_LEVEL_DEBUG;
            break;
        case LogRecord::Level::info:
            level = G_LOG_LEVEL_INFO;
            break;
        case LogRecord::Level::notice:
            level = G_LOG_LEVEL_MESSAGE;
            break;
        case LogRecord::Level::error:
        case LogRecord::Level::fault:
            level = G_LOG_LEVEL_WARNING;
            break;
    }
    const GLogField fields[] = {
        {"GLIB_DOMAIN", record.subsystem.c_str(), -1},
        {"CATEGORY", record.category.c_str(), -1},
        {"MESSAGE", record.message.c_str(), -1},
    };
    g_log_structured_array(level, fields, G_N_ELEMENTS(fields));
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void nautilus_module_initialize(GTypeModule* module) {
    Log::setSink(logToGLib);
    // The texts come from the program's resource bundles beside the module: a
    // module without them offers nothing rather than stopping the file manager.
    for (const char* name : {"NewFileTool", "PellomarKitFinder"}) {
        if (!Bundle::find(name)) {
            Log(LogCategory::finderExtension)
                .error("No resource bundle %s under %s: the extension offers nothing", name, Bundle::searchRoot().string());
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
