/*
 * Checks the schema and key through the default schema source without making a settings object,
 * and releases the looked-up schema.
 */
#include "AppearanceScheduleTool/Linux/GSettingsSchemas.h"

#include <gio/gio.h>

namespace GSettingsSchemas {

bool hasKey(const char* schemaId, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
    if (!source) return false;
    // TRUE also searches the parent sources.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return false;
    const bool has = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has;
}

}  // namespace GSettingsSchemas
