# The tray icon with its drops, the menu-bar panel and the home view.
target_sources(PellomarCore PRIVATE
  UI/HomePanelView.cpp
  UI/MenuBarPanelController.cpp
  UI/SecondaryWindows.cpp
  UI/StatusItemController.cpp
  UI/StatusLabel.cpp
  UI/Symbols.cpp)
target_link_libraries(PellomarCore PUBLIC Qt6::Svg)
target_sources(PellomarCoreLinux PRIVATE
  Linux/StatusItemHostFactory.cpp
  Linux/SystemTrayStatusItemHost.cpp
  Linux/TrayBackgroundReader.cpp
  Linux/X11PanelDesktop.cpp
  Linux/X11ProgramWindows.cpp
  Linux/X11Support.cpp
  Linux/X11Windows.cpp
  Linux/XdndDropReader.cpp
  Linux/XEmbedStatusItemHost.cpp)
# XInput2 raw button events let the panel see clicks elsewhere without grabbing the pointer.
pkg_check_modules(XCB_XINPUT REQUIRED IMPORTED_TARGET xcb-xinput)
target_link_libraries(PellomarCoreLinux PUBLIC PkgConfig::XCB PkgConfig::XCB_XINPUT Qt6::Gui Qt6::Widgets)
pellomar_texts(PellomarCore statusitem)
pellomar_resources(PellomarCore
  symbols/circle.lefthalf.filled.svg
  symbols/cup.and.saucer.svg
  symbols/envelope.svg
  symbols/gearshape.svg
  symbols/macwindow.svg
  symbols/power.svg
  symbols/questionmark.circle.svg
  symbols/wrench.and.screwdriver.svg
  symbols/wrench.and.screwdriver.fill.svg
  # the Lock when away tool
  symbols/lock.iphone.svg
  # the Window snap and Windows extras tools
  symbols/rectangle.split.2x1.svg
  symbols/menubar.dock.rectangle.svg
  symbols/keyboard.svg
  # the New file tool's
  symbols/checkmark.circle.fill.svg
  symbols/clock.svg
  symbols/doc.badge.plus.svg
  symbols/exclamationmark.triangle.fill.svg
  symbols/folder.svg
  symbols/folder.badge.plus.svg
  # the Shelf tool's
  symbols/doc.svg
  symbols/doc.questionmark.svg
  symbols/link.svg
  symbols/square.and.arrow.up.svg
  symbols/text.alignleft.svg
  symbols/tray.svg
  symbols/tray.full.svg
  symbols/xmark.circle.fill.svg
  # the Handy settings tool's
  symbols/slider.horizontal.3.svg
  symbols/hand.point.right.svg)
pellomar_tests(PellomarCore ui
  Tests/HomePanelViewTests.cpp
  Tests/MenuBarPanelControllerTests.cpp
  Tests/StatusItemControllerTests.cpp)
pellomar_tests(PellomarCore desktop Tests/StatusItemDesktopTests.cpp Tests/SecondaryWindowsDesktopTests.cpp)
# The panel and a confirmation kept out of the taskbars of the other window
# managers that have one (mutter shows a confirmation with no window behind it
# as a task whatever the program asks), and the panel closing on a click
# elsewhere as a popup at a tray icon does.
pellomar_window_manager_tests(PellomarCore FILTER SecondaryWindowsDesktop.*:StatusItemUnderWindowManager.*
  WINDOW_MANAGERS xfwm4 icewm marco kwin_x11)
# A window that drags the links given on its command line and prints how the drop ended.
pellomar_test_helper(pellomar-drag-source FOR PellomarCore desktop
  SOURCES Tests/DragSource.cpp LINKS Qt6::Widgets PkgConfig::XCB)
# A StatusNotifier watcher and host of the smallest kind, that asks the icon for its menu.
pellomar_test_helper(pellomar-status-notifier-host FOR PellomarCore desktop
  SOURCES Tests/StatusNotifierHost.cpp LINKS Qt6::DBus)
# The real Xfce panel, whose tray draws its own background behind icons with
# alpha: the program's symbol stands out against it once the desktop's theme
# has turned the panel dark while the panel still asks for a dark symbol,
# whether the program was running then or starts afterwards, and once the
# panel restarts under the dark theme.
if(BUILD_TESTING)
  add_test(NAME TrayIconOnXfcePanel
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/Tests/tray-icon-on-xfce-panel $<TARGET_FILE:pellomar-kit>)
  set_tests_properties(TrayIconOnXfcePanel PROPERTIES LABELS desktop TIMEOUT 240)
endif()
