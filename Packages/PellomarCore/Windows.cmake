# The main window, the settings window, the first-run window with the login
# item, and the problem report.
list(APPEND PO_PARTS windows)
list(APPEND CORE_SOURCES
  Core/DesktopEntry.cpp
  Core/Handbook.cpp
  Core/Diagnostics.cpp
  Core/MainSelection.cpp
  Core/Onboarding.cpp
  Core/OnboardingPager.cpp
  Core/SettingsSelection.cpp)
list(APPEND LINUX_SOURCES
  Linux/XdgAutostartLoginItem.cpp)
list(APPEND CORE_TESTS
  Tests/WindowsModelTests.cpp)
list(APPEND CORE_SOURCES
  Core/WelcomeAnimation.cpp)
list(APPEND UI_SOURCES
  UI/LoginItemToggle.cpp
  UI/MainView.cpp
  UI/MainWindowController.cpp
  UI/OnboardingWindowController.cpp
  UI/ReportProblemWindowController.cpp
  UI/SettingsWindowController.cpp
  UI/WindowKit.cpp)
list(APPEND LINUX_SOURCES
  Linux/DesktopMotionPreference.cpp
  Linux/XdgWorkspace.cpp)
list(APPEND UI_TESTS
  Tests/LoginItemTests.cpp
  Tests/WindowsViewTests.cpp)

# The symbols the windows draw. A missing one stops the build instead of
# leaving a blank where the symbol should be.
set(WINDOW_SYMBOLS
  arrow.down.circle.fill arrow.up battery.75percent book.fill checkmark.circle.fill chevron.down chevron.up circle
  envelope.fill exclamationmark.circle.fill exclamationmark.triangle.fill gearshape gearshape.fill hand.point.left.fill
  lightbulb.fill lock.shield magnifyingglass minus.circle questionmark questionmark.circle.fill wifi
  wrench.and.screwdriver)
foreach(symbol IN LISTS WINDOW_SYMBOLS)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/Resources/symbols/${symbol}.svg)
    message(FATAL_ERROR "The windows draw the symbol \"${symbol}\", but Resources/symbols/${symbol}.svg is missing")
  endif()
  list(APPEND RESOURCES symbols/${symbol}.svg)
endforeach()
list(REMOVE_DUPLICATES RESOURCES)
list(APPEND DESKTOP_TESTS
  Tests/WorkspaceDesktopTests.cpp)

# Pictures of every window for a person to look at, with a check that no text is cut off.
add_executable(PellomarCoreWindowShots ${CMAKE_CURRENT_LIST_DIR}/Tests/WindowShots.cpp)
set_target_properties(PellomarCoreWindowShots PROPERTIES AUTOMOC ON)
target_include_directories(PellomarCoreWindowShots PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support ${CMAKE_CURRENT_LIST_DIR}/Tests)
target_link_libraries(PellomarCoreWindowShots PRIVATE PellomarCore PellomarCoreTesting GTest::gtest)
add_test(NAME PellomarCoreWindowShots COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:PellomarCoreWindowShots>)
set_tests_properties(PellomarCoreWindowShots PROPERTIES LABELS ui)
