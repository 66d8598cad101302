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
