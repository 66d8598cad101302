# Finder requests: the record and its queue, the channel between the program and
# the extension, the extension check, and the tool's error sentences.
list(APPEND PO_PARTS requests)

list(APPEND CORE_SOURCES
  Core/FinderRequest.cpp
  Core/RequestQueue.cpp
  Core/DarwinListener.cpp
  Core/DarwinObservers.cpp
  Core/RequestChannel.cpp
  Core/ExtensionCheck.cpp)
list(APPEND LINUX_SOURCES
  Linux/SessionBusDarwinNotifier.cpp
  Linux/NautilusExtensionSettings.cpp
  Linux/NautilusRestarter.cpp)
list(APPEND LINUX_LIBS Qt6::DBus Qt6::Gui)
list(APPEND CORE_TESTS
  Tests/FinderRequestTests.cpp
  Tests/RequestQueueTests.cpp
  Tests/RequestChannelTests.cpp
  Tests/ExtensionCheckTests.cpp)

# The second process of the queue tests: submits requests while the test drains.
foreach(variant "" "_san")
  add_executable(request-submitter${variant} Tests/RequestSubmitter.cpp)
  target_link_libraries(request-submitter${variant} PRIVATE NewFileToolCore${variant})
  cmake_language(DEFER CALL add_dependencies NewFileToolCoreTests${variant} request-submitter${variant})
endforeach()

# Where the system's Nautilus loads extension modules from, when its development
# files are installed; the module's usual Debian folder otherwise.
pkg_get_variable(PELLOMAR_NAUTILUS_EXTENSION_DIR libnautilus-extension-4 extensiondir)
if(NOT PELLOMAR_NAUTILUS_EXTENSION_DIR)
  set(PELLOMAR_NAUTILUS_EXTENSION_DIR /usr/lib/x86_64-linux-gnu/nautilus/extensions-4)
endif()
set_source_files_properties(Linux/NautilusExtensionSettings.cpp PROPERTIES
  COMPILE_DEFINITIONS PELLOMAR_NAUTILUS_EXTENSION_DIR="${PELLOMAR_NAUTILUS_EXTENSION_DIR}")

# Notifications between two processes over the desktop lane's private session bus.
list(APPEND DESKTOP_TESTS Tests/SessionBusDarwinNotifierDesktopTests.cpp)
list(APPEND DESKTOP_TEST_DEPS Qt6::Widgets)
add_executable(darwin-ring Tests/DarwinRing.cpp)
set_target_properties(darwin-ring PROPERTIES AUTOMOC ON)
target_link_libraries(darwin-ring PRIVATE NewFileToolLinux)
cmake_language(DEFER CALL add_dependencies NewFileToolDesktopTests darwin-ring)

# The Linux ports without a desktop: no session bus, Qt offscreen (ui lane).
add_executable(NewFileToolLinuxTests Tests/RequestsLinuxTests.cpp ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
set_target_properties(NewFileToolLinuxTests PROPERTIES AUTOMOC ON)
target_link_libraries(NewFileToolLinuxTests PRIVATE NewFileToolLinux NewFileToolTesting Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
target_include_directories(NewFileToolLinuxTests PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
add_test(NAME NewFileToolLinuxTests COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:NewFileToolLinuxTests>)
set_tests_properties(NewFileToolLinuxTests PROPERTIES LABELS ui)

# Speed of draining the request queue (run by hand; not a test).
add_executable(NewFileToolBenchmarks Benchmarks/RequestQueueBenchmark.cpp)
target_link_libraries(NewFileToolBenchmarks PRIVATE NewFileToolCore benchmark::benchmark)
