# The main window, the settings window, the first-run window with the login
# item, and the problem report.
list(APPEND PO_PARTS windows)
list(APPEND CORE_SOURCES
  Core/DesktopEntry.cpp
  Core/Diagnostics.cpp
  Core/MainSelection.cpp
  Core/Onboarding.cpp
  Core/OnboardingPager.cpp
  Core/SettingsSelection.cpp)
list(APPEND LINUX_SOURCES
  Linux/XdgAutostartLoginItem.cpp)
list(APPEND CORE_TESTS
  Tests/WindowsModelTests.cpp)
