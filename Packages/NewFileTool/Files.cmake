# Files: the file-kind catalogue with its templates, blank images, file creation,
# the file mover and the cut list.
target_sources(NewFileToolCore PRIVATE
  Core/NewFileTexts.cpp
  Core/NewFileError.cpp
  Core/BlankImage.cpp
  Core/FileKind.cpp
  Core/FileCreator.cpp
  Core/NewFileService.cpp
  Core/FileMover.cpp
  Core/CutList.cpp)
target_link_libraries(NewFileToolLinux PUBLIC Qt6::Gui NewFileToolAppLookup)
pellomar_texts(NewFileTool files)

# The desktop's application lookup needs no Qt, so the file-manager extension
# (which must not load Qt) can link it beside NewFileToolCore.
add_library(NewFileToolAppLookup STATIC Linux/SystemAppLookup.cpp)
target_include_directories(NewFileToolAppLookup PUBLIC ${CMAKE_SOURCE_DIR}/Packages)
target_link_libraries(NewFileToolAppLookup PUBLIC PellomarCoreCore)
pellomar_layer(NewFileToolAppLookup linux)

pellomar_tests(NewFileTool core
  Tests/NewFileErrorTests.cpp
  Tests/FileKindTests.cpp
  Tests/BlankImageTests.cpp
  Tests/FileCreatorTests.cpp
  Tests/FileMoverTests.cpp
  Tests/CutListTests.cpp)
# The Linux adapters of the file ports: the desktop's application lookup and Qt's image encoder.
pellomar_tests(NewFileTool adapter
  Tests/SystemAppLookupTests.cpp
  Tests/QtImageEncoderTests.cpp)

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
target_sources(NewFileToolBundle PRIVATE ${NEWFILE_TEMPLATE_FILES})

# Every template must open: a whole archive, "mimetype" first and stored for
# OpenDocument, well-formed XML parts, the sheet named in the template's language.
if(BUILD_TESTING)
  add_test(NAME NewFileToolTemplatesAreValid
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/Tests/check_templates.py ${NEWFILE_TEMPLATE_DIR})
  set_tests_properties(NewFileToolTemplatesAreValid PROPERTIES LABELS core)
endif()

# Speed of file creation in a crowded folder (not a test: run it by hand).
pellomar_benchmark(NewFileToolFilesBenchmark SOURCES Benchmarks/FileCreationBenchmark.cpp LINKS NewFileToolCore)
