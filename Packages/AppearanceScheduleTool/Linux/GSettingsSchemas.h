#pragma once

// Settings schemas looked up before use: GIO's settings stop the program when
// asked for a schema or key that is not installed.
namespace GSettingsSchemas {
// Whether the schema `schemaId` is installed and has the key `key`.
bool hasKey(const char* schemaId, const char* key);
}  // namespace GSettingsSchemas
