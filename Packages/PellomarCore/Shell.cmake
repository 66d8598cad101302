# The main menu, the Linux permission probes, the single-instance channel, the
# termination signals and the file manager's restart.
target_sources(PellomarCore PRIVATE UI/MainMenu.cpp)
target_sources(PellomarCoreLinux PRIVATE
  Linux/LinuxPermissions.cpp
  Linux/NautilusRestarter.cpp
  Linux/SingleInstance.cpp
  Linux/TerminationSignals.cpp
  Linux/X11OtherApplications.cpp
  Linux/XcbClient.cpp)
target_link_libraries(PellomarCoreLinux PUBLIC Qt6::Gui Qt6::DBus Qt6::Widgets PkgConfig::XCB)
pellomar_texts(PellomarCore shell)
pellomar_tests(PellomarCore ui Tests/MainMenuTests.cpp)
pellomar_tests(PellomarCore adapter Tests/SingleInstanceTests.cpp Tests/NautilusRestarterTests.cpp Tests/PluginTests.cpp)
if(BUILD_TESTING)
  # Loaded by the plug-in loader's tests.
  pellomar_plugin(pellomar-test-plugin TEST SOURCES Tests/TestPlugin.cpp)
  add_dependencies(PellomarCoreAdapterTests pellomar-test-plugin)
endif()
# Starts of the program racing for the single instance: the probe is one start.
pellomar_test_helper(single-instance-probe FOR PellomarCore adapter
  SOURCES Tests/SingleInstanceProbe.cpp LINKS PellomarCoreLinux Qt6::Core)
pellomar_tests(PellomarCore desktop Tests/OtherApplicationsDesktopTests.cpp)
