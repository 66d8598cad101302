# The main menu, the Linux permission probes, the single-instance channel and
# the termination signals.
list(APPEND PO_PARTS shell)
list(APPEND UI_SOURCES UI/MainMenu.cpp)
list(APPEND LINUX_SOURCES
  Linux/LinuxPermissions.cpp
  Linux/SingleInstance.cpp
  Linux/TerminationSignals.cpp
  Linux/X11OtherApplications.cpp
  Linux/XcbClient.cpp)
list(APPEND LINUX_LIBS Qt6::Gui Qt6::DBus Qt6::Network Qt6::Widgets PkgConfig::XCB)
list(APPEND UI_TESTS Tests/MainMenuTests.cpp Tests/SingleInstanceTests.cpp)
list(APPEND DESKTOP_TESTS Tests/OtherApplicationsDesktopTests.cpp)
