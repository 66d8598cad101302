# Finder requests: the record and its queue, the channel between the program and
# the extension, the extension check, and the tool's error sentences.
target_sources(NewFileToolCore PRIVATE
  Core/FinderRequest.cpp
  Core/RequestQueue.cpp
  Core/CrossProcessListener.cpp
  Core/CrossProcessObservers.cpp
  Core/RequestChannel.cpp
  Core/ExtensionCheck.cpp)
target_sources(NewFileToolLinux PRIVATE
  Linux/SessionBusNotifier.cpp
  Linux/NautilusExtensionSettings.cpp)
target_link_libraries(NewFileToolLinux PUBLIC Qt6::DBus Qt6::Gui)
pellomar_texts(NewFileTool requests)
# Fakes for tests only (standard C++, no Qt).
target_sources(NewFileToolTesting PRIVATE Testing/LocalNotifier.cpp)

# Where the system's Nautilus loads extension modules from, when its development
# files are installed; the module's usual Debian folder otherwise.
pkg_get_variable(PELLOMAR_NAUTILUS_EXTENSION_DIR libnautilus-extension-4 extensiondir)
if(NOT PELLOMAR_NAUTILUS_EXTENSION_DIR)
  set(PELLOMAR_NAUTILUS_EXTENSION_DIR /usr/lib/x86_64-linux-gnu/nautilus/extensions-4)
endif()
set_source_files_properties(Linux/NautilusExtensionSettings.cpp PROPERTIES
  COMPILE_DEFINITIONS PELLOMAR_NAUTILUS_EXTENSION_DIR="${PELLOMAR_NAUTILUS_EXTENSION_DIR}")

pellomar_tests(NewFileTool core
  Tests/FinderRequestTests.cpp
  Tests/RequestQueueTests.cpp
  Tests/RequestChannelTests.cpp
  Tests/ExtensionCheckTests.cpp)
# The second process of the queue tests: submits requests while the test drains.
pellomar_test_helper(request-submitter FOR NewFileTool core
  SOURCES Tests/RequestSubmitter.cpp LINKS NewFileToolCore)
# The Linux ports without a desktop: no session bus, Qt offscreen.
pellomar_tests(NewFileTool adapter Tests/RequestsLinuxTests.cpp Tests/SessionBusReconnectTests.cpp)
# The program's session connection and bus name over a bus of the test's own, whose address a
# process reads once: a program of its own.
pellomar_test_executable(NewFileToolSessionBusNameTests LANE adapter
  SOURCES Tests/SessionBusNameTests.cpp LINKS NewFileToolLinux Qt6::Test GTest::gtest)
# Notifications between two processes over the desktop lane's private session bus.
pellomar_tests(NewFileTool desktop Tests/SessionBusNotifierDesktopTests.cpp)
pellomar_test_helper(notification-ring FOR NewFileTool desktop
  SOURCES Tests/NotificationRing.cpp LINKS NewFileToolLinux)

# Speed of draining the request queue (run by hand; not a test).
pellomar_benchmark(NewFileToolBenchmarks SOURCES Benchmarks/RequestQueueBenchmark.cpp LINKS NewFileToolCore)
