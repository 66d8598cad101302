# The main window, the settings window, the first-run window with the login
# item, and the problem report.
target_sources(PellomarCoreCore PRIVATE
  Core/DesktopEntry.cpp
  Core/Handbook.cpp
  Core/Diagnostics.cpp
  Core/MainSelection.cpp
  Core/Onboarding.cpp
  Core/OnboardingPager.cpp
  Core/SettingsSelection.cpp
  Core/WelcomeAnimation.cpp)
target_sources(PellomarCore PRIVATE
  UI/LoginItemToggle.cpp
  UI/MainView.cpp
  UI/MainWindowController.cpp
  UI/OnboardingPictures.cpp
  UI/OnboardingWindowController.cpp
  UI/ReportProblemWindowController.cpp
  UI/SettingsWindowController.cpp
  UI/WindowKit.cpp)
target_sources(PellomarCoreLinux PRIVATE
  Linux/DesktopMotionPreference.cpp
  Linux/XdgAutostartLoginItem.cpp
  Linux/XdgWorkspace.cpp)
pellomar_texts(PellomarCore windows)
pellomar_tests(PellomarCore core Tests/WindowsModelTests.cpp)
pellomar_tests(PellomarCore ui
  Tests/LoginItemTests.cpp
  Tests/WindowsViewTests.cpp)
pellomar_tests(PellomarCore desktop Tests/WorkspaceDesktopTests.cpp)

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
  pellomar_resources(PellomarCore symbols/${symbol}.svg)
endforeach()

# Pictures of every window for a person to look at, with a check that no text is cut off.
pellomar_test_executable(PellomarCoreWindowShots LANE ui
  SOURCES Tests/WindowShots.cpp LINKS PellomarCore PellomarCoreTesting GTest::gtest)
