# Global hot keys, key names for the current layout and the shortcut recorder.
list(APPEND CORE_SOURCES
  Core/GlobalHotKey.cpp)
list(APPEND CORE_TESTS
  Tests/HotKeyTests.cpp)
list(APPEND PO_PARTS hotkeys)
list(APPEND LINUX_SOURCES
  Linux/StoredKeyCodes.cpp
  Linux/XcbHotKeyBackend.cpp
  Linux/XkbKeyboardLayout.cpp)
list(APPEND LINUX_LIBS Qt6::Gui PkgConfig::XCB)
list(APPEND UI_SOURCES
  UI/ShortcutRecorder.cpp)
list(APPEND UI_TESTS
  Tests/RecorderTests.cpp
  Tests/KeyboardLayoutTests.cpp
  Tests/HotKeyOffscreenTests.cpp)
list(APPEND DESKTOP_TESTS
  Tests/HotKeyDesktopTests.cpp)
