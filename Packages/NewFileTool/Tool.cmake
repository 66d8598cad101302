# The tool: key presses in the file manager, folder grants, the front-window
# option, the tool class with its request handling, its views, and the Linux
# forms of the ports it uses (file manager over D-Bus, key presses over XTest,
# clipboard, terminal, folder bookmarks).
target_sources(NewFileToolCore PRIVATE
  Core/FinderAssist.cpp
  Core/FolderAccess.cpp
  Core/FrontFolder.cpp
  Core/RequestBatches.cpp
  Core/NewFileController.cpp)
target_sources(NewFileTool PRIVATE
  UI/NewFileTool.cpp
  UI/FrontWindowOption.cpp
  UI/MessageBoxAlerts.cpp
  UI/NewFileViews.cpp)
target_sources(NewFileToolLinux PRIVATE
  Linux/X11KeyPoster.cpp
  Linux/QtFileClipboard.cpp
  Linux/FreedesktopFileManager.cpp
  Linux/DesktopTerminalLauncher.cpp
  Linux/FileBookmarks.cpp)
target_link_libraries(NewFileToolLinux PUBLIC PkgConfig::XCB Qt6::DBus Qt6::Gui)
pellomar_texts(NewFileTool tool)
pellomar_tests(NewFileTool core
  Tests/FinderAssistTests.cpp
  Tests/FolderAccessTests.cpp
  Tests/FrontFolderTests.cpp
  Tests/RequestBatchesTests.cpp
  Tests/NewFileControllerTests.cpp)
# The settings' lock held by the defaults tests' writer program.
if(BUILD_TESTING)
  add_dependencies(NewFileToolCoreTests defaults-writer)
  add_dependencies(NewFileToolCoreTests_san defaults-writer_san)
endif()
pellomar_tests(NewFileTool ui Tests/NewFileToolTests.cpp)
# The tool's Linux ports without a desktop: addresses, the terminal's working
# directory, bookmarks on real folders.
pellomar_tests(NewFileTool adapter Tests/ToolPortsLinuxTests.cpp)
# The whole road of a request on the private desktop, over the real ports.
pellomar_tests(NewFileTool desktop Tests/NewFileToolDesktopTests.cpp LINKS PellomarCoreLinux)

# A flood of New file requests queued at once: the longest main-loop hold while
# they are drained and the files made in slices (run by hand; not a test).
pellomar_benchmark(NewFileToolFloodBenchmark SOURCES Benchmarks/RequestFloodBenchmark.cpp LINKS NewFileToolTesting NewFileToolCore)

# The program quits with requests queued and carries them out, each once, at its
# next start (the real program on the private desktop; prints the figures).
if(BUILD_TESTING)
  add_test(NAME NewFileQuitKeepsQueuedRequests
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/desktop-session ${CMAKE_SOURCE_DIR}/scripts/tests/quit-with-queued-requests
            ${CMAKE_BINARY_DIR} 3000)
  set_tests_properties(NewFileQuitKeepsQueuedRequests PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 300)
  # The same with SIGKILL, the next start more than a minute after the requests were made.
  add_test(NAME NewFileKillKeepsReadRequests
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/desktop-session ${CMAKE_SOURCE_DIR}/scripts/tests/quit-with-queued-requests
            ${CMAKE_BINARY_DIR} 1000 kill)
  set_tests_properties(NewFileKillKeepsReadRequests PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 300)
endif()
