#pragma once

class PreferencesStore;

// What only the Handy settings tool uses, filled by the composition root
// (Linux: SystemPreferences) and by tests with fakes. A member left none is
// replaced by the tool: a store that keeps nothing.
struct HandySettingsServices {
    PreferencesStore* preferences = nullptr;  // other programs' preferences
};
