# Global hot keys, key names for the current layout and the shortcut recorder.
target_sources(PellomarCoreCore PRIVATE Core/GlobalHotKey.cpp)
target_sources(PellomarCore PRIVATE UI/ShortcutRecorder.cpp)
target_sources(PellomarCoreLinux PRIVATE
  Linux/StoredKeyCodes.cpp
  Linux/XcbHotKeyBackend.cpp
  Linux/XkbKeyboardLayout.cpp)
target_link_libraries(PellomarCoreLinux PUBLIC Qt6::Gui PkgConfig::XCB)
pellomar_texts(PellomarCore hotkeys)
pellomar_tests(PellomarCore core Tests/HotKeyTests.cpp)
# The recorder's tests read key events through the X keyboard layout.
pellomar_tests(PellomarCore ui Tests/RecorderTests.cpp LINKS PellomarCoreLinux)
pellomar_tests(PellomarCore adapter
  Tests/KeyboardLayoutTests.cpp
  Tests/HotKeyOffscreenTests.cpp)
pellomar_tests(PellomarCore desktop Tests/HotKeyDesktopTests.cpp)
