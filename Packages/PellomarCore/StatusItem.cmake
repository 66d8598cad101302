# The tray icon with its drops, the menu-bar panel and the home view.
list(APPEND PO_PARTS statusitem)
list(APPEND UI_SOURCES
  UI/HomePanelView.cpp
  UI/MenuBarPanelController.cpp
  UI/StatusItemController.cpp
  UI/StatusLabel.cpp
  UI/Symbols.cpp)
list(APPEND UI_LIBS Qt6::Svg)
list(APPEND LINUX_SOURCES
  Linux/StatusItemHostFactory.cpp
  Linux/SystemTrayStatusItemHost.cpp
  Linux/X11PanelDesktop.cpp
  Linux/X11Support.cpp
  Linux/X11Windows.cpp
  Linux/XdndDropReader.cpp
  Linux/XEmbedStatusItemHost.cpp)
# XInput2 raw button events let the panel see clicks elsewhere without grabbing the pointer.
pkg_check_modules(XCB_XINPUT REQUIRED IMPORTED_TARGET xcb-xinput)
list(APPEND LINUX_LIBS PkgConfig::XCB PkgConfig::XCB_XINPUT Qt6::Gui Qt6::Widgets)
list(APPEND RESOURCES
  symbols/circle.lefthalf.filled.svg
  symbols/cup.and.saucer.svg
  symbols/envelope.svg
  symbols/gearshape.svg
  symbols/macwindow.svg
  symbols/power.svg
  symbols/questionmark.circle.svg
  symbols/wrench.and.screwdriver.svg
  symbols/wrench.and.screwdriver.fill.svg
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
list(APPEND UI_TESTS
  Tests/HomePanelViewTests.cpp
  Tests/MenuBarPanelControllerTests.cpp
  Tests/StatusItemControllerTests.cpp)
list(APPEND DESKTOP_TESTS Tests/StatusItemDesktopTests.cpp)

# A drag source for the desktop tests: a window that drags the links given on
# its command line and prints how the drop ended.
add_executable(pellomar-drag-source ${CMAKE_CURRENT_LIST_DIR}/Tests/DragSource.cpp)
set_target_properties(pellomar-drag-source PROPERTIES AUTOMOC ON)
target_link_libraries(pellomar-drag-source PRIVATE Qt6::Widgets PkgConfig::XCB)
list(APPEND DESKTOP_TEST_DEPS PellomarCoreLinux)
# The test program exists only once the module is declared: wire the helper in then.
cmake_language(DEFER CALL add_dependencies PellomarCoreDesktopTests pellomar-drag-source)
