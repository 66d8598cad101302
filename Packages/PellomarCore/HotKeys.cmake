# Global hot keys, key names for the current layout and the shortcut recorder.
list(APPEND CORE_SOURCES
  Core/GlobalHotKey.cpp)
list(APPEND CORE_TESTS
  Tests/HotKeyTests.cpp)
list(APPEND PO_PARTS hotkeys)
