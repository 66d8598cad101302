# Files: the file-kind catalogue with its templates, blank images, file creation,
# the file mover and the cut list.
list(APPEND PO_PARTS files)
list(APPEND CORE_SOURCES
  Core/NewFileError.cpp
  Core/BlankImage.cpp
  Core/FileKind.cpp
  Core/FileCreator.cpp
  Core/NewFileService.cpp
  Core/FileMover.cpp
  Core/CutList.cpp)
list(APPEND LINUX_LIBS Qt6::Gui NewFileToolAppLookup)

# The desktop's application lookup needs no Qt, so the file-manager extension
# (which must not load Qt) can link it beside NewFileToolCore.
add_library(NewFileToolAppLookup STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Linux/SystemAppLookup.cpp)
target_include_directories(NewFileToolAppLookup PUBLIC ${CMAKE_SOURCE_DIR}/Packages)
target_link_libraries(NewFileToolAppLookup PUBLIC PellomarCoreCore)
list(APPEND CORE_TESTS
  Tests/NewFileErrorTests.cpp
  Tests/FileKindTests.cpp
  Tests/BlankImageTests.cpp
  Tests/FileCreatorTests.cpp
  Tests/FileMoverTests.cpp
  Tests/CutListTests.cpp)

# The document templates are built here by our own generator, straight into
# the bundle's "Template" folder, so the bundle is whole after every build.
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(NEWFILE_TEMPLATE_DIR ${PELLOMAR_SHARE_DIR}/NewFileTool_NewFileTool/Template)
set(NEWFILE_TEMPLATES docx.docx pptx.pptx odt.odt odp.odp)
foreach(lang en nl fr)
  list(APPEND NEWFILE_TEMPLATES xlsx-${lang}.xlsx ods-${lang}.ods)
endforeach()
list(TRANSFORM NEWFILE_TEMPLATES PREPEND ${NEWFILE_TEMPLATE_DIR}/ OUTPUT_VARIABLE NEWFILE_TEMPLATE_FILES)
add_custom_command(OUTPUT ${NEWFILE_TEMPLATE_FILES}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/Tools/make_templates.py ${NEWFILE_TEMPLATE_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tools/make_templates.py
  COMMENT "Writing the New file templates" VERBATIM)
add_custom_target(NewFileToolTemplates DEPENDS ${NEWFILE_TEMPLATE_FILES})
# The bundle target is declared by pellomar_module() after this file is read.
cmake_language(DEFER CALL add_dependencies NewFileToolBundle NewFileToolTemplates)

# Every template must open: a whole archive, "mimetype" first and stored for
# OpenDocument, well-formed XML parts, the sheet named in the template's language.
add_test(NAME NewFileToolTemplatesAreValid
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/Tests/check_templates.py ${NEWFILE_TEMPLATE_DIR})
set_tests_properties(NewFileToolTemplatesAreValid PROPERTIES LABELS core)

# Linux adapters of the file ports: the desktop's application lookup and Qt's
# image encoder, tested offscreen.
add_executable(NewFileToolFilesLinuxTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Tests/SystemAppLookupTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Tests/QtImageEncoderTests.cpp
  ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
target_link_libraries(NewFileToolFilesLinuxTests PRIVATE NewFileToolLinux Qt6::Widgets GTest::gtest GTest::gmock)
target_include_directories(NewFileToolFilesLinuxTests PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
add_test(NAME NewFileToolFilesLinuxTests
  COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:NewFileToolFilesLinuxTests>)
set_tests_properties(NewFileToolFilesLinuxTests PROPERTIES LABELS ui)

# Speed of file creation in a crowded folder (not a test: run it by hand).
add_executable(NewFileToolFilesBenchmark ${CMAKE_CURRENT_SOURCE_DIR}/Benchmarks/FileCreationBenchmark.cpp)
target_link_libraries(NewFileToolFilesBenchmark PRIVATE NewFileToolCore benchmark::benchmark)
