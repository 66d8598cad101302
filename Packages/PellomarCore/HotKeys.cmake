# Global hot keys, key names for the current layout and the shortcut recorder.
list(APPEND PO_PARTS hotkeys)
