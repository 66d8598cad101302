# The tool: key presses in the file manager, folder grants, the front-window
# option, the tool class with its request handling, its views, and the Linux
# forms of the ports it uses (file manager over D-Bus, key presses over XTest,
# clipboard, terminal, folder bookmarks).
list(APPEND PO_PARTS tool)
list(APPEND CORE_SOURCES
  Core/FinderAssist.cpp
  Core/FolderAccess.cpp
  Core/FrontFolder.cpp)
list(APPEND UI_SOURCES
  UI/NewFileTool.cpp
  UI/FrontWindowOption.cpp
  UI/MessageBoxAlerts.cpp
  UI/NewFileViews.cpp)
list(APPEND UI_LIBS Qt6::Widgets)
list(APPEND CORE_TESTS
  Tests/FinderAssistTests.cpp
  Tests/FolderAccessTests.cpp
  Tests/FrontFolderTests.cpp)
list(APPEND UI_TESTS
  Tests/NewFileToolTests.cpp)
list(APPEND LINUX_SOURCES
  Linux/X11KeyPoster.cpp
  Linux/QtFileClipboard.cpp
  Linux/FreedesktopFileManager.cpp
  Linux/DesktopTerminalLauncher.cpp
  Linux/FileBookmarks.cpp)
list(APPEND LINUX_LIBS PkgConfig::XCB Qt6::DBus Qt6::Gui)

# The tool's Linux ports without a desktop (ui lane, Qt offscreen): addresses,
# the terminal's working directory, bookmarks on real folders.
add_executable(NewFileToolPortsLinuxTests Tests/ToolPortsLinuxTests.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
target_link_libraries(NewFileToolPortsLinuxTests PRIVATE NewFileToolLinux Qt6::Widgets GTest::gtest GTest::gmock)
target_include_directories(NewFileToolPortsLinuxTests PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
add_test(NAME NewFileToolPortsLinuxTests
  COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:NewFileToolPortsLinuxTests>)
set_tests_properties(NewFileToolPortsLinuxTests PROPERTIES LABELS ui)

# The whole road of a request on the private desktop, over the real ports.
list(APPEND DESKTOP_TESTS Tests/NewFileToolDesktopTests.cpp)
list(APPEND DESKTOP_TEST_DEPS NewFileTool PellomarCoreLinux)
