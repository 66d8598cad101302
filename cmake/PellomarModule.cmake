# pellomar_module(<Name> ...) declares one module of Packages/<Name>:
#   <Name>Core   static library from Core/ (standard C++ and the non-Qt libraries only)
#   <Name>       static library from UI/   (the tool and its Qt Widgets views)
#   <Name>Linux  static library from Linux/ (Linux implementations of the Core ports)
#   tests        <Name>CoreTests (label core), the same again under ASan/UBSan (label sanitize),
#                <Name>UiTests (label ui, Qt offscreen), <Name>DesktopTests (label desktop)
#   bundle       share/pellomar-kit/<Name>_<Name>/ with compiled catalogues and resources
#
# Sources are listed explicitly, relative to the module's folder.
set(PELLOMAR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
set(PELLOMAR_CORE_LINKS_FILE ${CMAKE_BINARY_DIR}/core-links.txt)
file(WRITE ${PELLOMAR_CORE_LINKS_FILE} "")
set(PELLOMAR_TEST_ENV_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/test-env)

function(pellomar_module name)
  cmake_parse_arguments(M ""
    ""
    "CORE_SOURCES;CORE_DEPS;PO_PARTS;CORE_LIBS;UI_SOURCES;UI_DEPS;UI_LIBS;LINUX_SOURCES;LINUX_DEPS;LINUX_LIBS;CORE_TESTS;CORE_TEST_DEPS;UI_TESTS;UI_TEST_DEPS;DESKTOP_TESTS;DESKTOP_TEST_DEPS;PO_LANGS;RESOURCES"
    ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(packages ${CMAKE_SOURCE_DIR}/Packages)
  set(bundle_dir ${PELLOMAR_SHARE_DIR}/${name}_${name})

  # --- resource bundle -------------------------------------------------------
  set(bundle_outputs)
  # Each language's catalogue may come in parts (Resources/po/<part>-<lang>.po),
  # so that areas of a module keep their texts apart; they are merged into one.
  foreach(lang IN LISTS M_PO_LANGS)
    set(mo ${bundle_dir}/locale/${lang}/LC_MESSAGES/${name}.mo)
    if(M_PO_PARTS)
      set(pos)
      foreach(part IN LISTS M_PO_PARTS)
        list(APPEND pos ${dir}/Resources/po/${part}-${lang}.po)
      endforeach()
      set(merged ${CMAKE_CURRENT_BINARY_DIR}/po/${name}-${lang}.po)
      add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/locale/${lang}/LC_MESSAGES ${CMAKE_CURRENT_BINARY_DIR}/po
        COMMAND ${MSGCAT} --use-first --force-po -o ${merged} ${pos}
        COMMAND ${MSGFMT} --check-format --check-domain -o ${mo} ${merged}
        DEPENDS ${pos} VERBATIM)
    else()
      set(po ${dir}/Resources/po/${lang}.po)
      add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/locale/${lang}/LC_MESSAGES
        COMMAND ${MSGFMT} --check-format --check-domain -o ${mo} ${po}
        DEPENDS ${po} VERBATIM)
    endif()
    list(APPEND bundle_outputs ${mo})
  endforeach()
  foreach(res IN LISTS M_RESOURCES)
    set(out ${bundle_dir}/${res})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${dir}/Resources/${res} ${out}
      DEPENDS ${dir}/Resources/${res} VERBATIM)
    list(APPEND bundle_outputs ${out})
  endforeach()
  # The marker makes the bundle exist even for a module without texts yet.
  set(marker ${bundle_dir}/.bundle)
  add_custom_command(OUTPUT ${marker}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${marker} VERBATIM)
  add_custom_target(${name}Bundle ALL DEPENDS ${marker} ${bundle_outputs})
  install(DIRECTORY ${bundle_dir} DESTINATION share/pellomar-kit)

  # --- Core ------------------------------------------------------------------
  if(M_CORE_SOURCES)
    list(TRANSFORM M_CORE_SOURCES PREPEND ${dir}/)
    foreach(variant "" "_san")
      add_library(${name}Core${variant} STATIC ${M_CORE_SOURCES})
      target_include_directories(${name}Core${variant} PUBLIC ${packages})
      set(deps)
      foreach(d IN LISTS M_CORE_DEPS)
        list(APPEND deps ${d}${variant})
      endforeach()
      target_link_libraries(${name}Core${variant} PUBLIC ${deps} ${M_CORE_LIBS})
      add_dependencies(${name}Core${variant} ${name}Bundle)
      if(variant STREQUAL "_san")
        target_compile_options(${name}Core${variant} PUBLIC ${PELLOMAR_SANITIZE_FLAGS})
        target_link_options(${name}Core${variant} PUBLIC ${PELLOMAR_SANITIZE_FLAGS})
        set_target_properties(${name}Core${variant} PROPERTIES EXCLUDE_FROM_ALL OFF)
      endif()
    endforeach()
    file(APPEND ${PELLOMAR_CORE_LINKS_FILE} "${name}Core: ${M_CORE_DEPS} ${M_CORE_LIBS}\n")
  endif()

  # --- UI and Linux ------------------------------------------------------------
  if(M_UI_SOURCES)
    list(TRANSFORM M_UI_SOURCES PREPEND ${dir}/)
    add_library(${name} STATIC ${M_UI_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PUBLIC ${M_UI_DEPS} ${M_UI_LIBS} Qt6::Widgets)
    if(TARGET ${name}Core)
      target_link_libraries(${name} PUBLIC ${name}Core)
    endif()
  endif()
  if(M_LINUX_SOURCES)
    list(TRANSFORM M_LINUX_SOURCES PREPEND ${dir}/)
    add_library(${name}Linux STATIC ${M_LINUX_SOURCES})
    set_target_properties(${name}Linux PROPERTIES AUTOMOC ON)
    target_link_libraries(${name}Linux PUBLIC ${M_LINUX_DEPS} ${M_LINUX_LIBS})
    if(TARGET ${name}Core)
      target_link_libraries(${name}Linux PUBLIC ${name}Core)
    endif()
  endif()

  # --- tests -------------------------------------------------------------------
  if(M_CORE_TESTS)
    list(TRANSFORM M_CORE_TESTS PREPEND ${dir}/)
    foreach(variant "" "_san")
      set(exe ${name}CoreTests${variant})
      add_executable(${exe} ${M_CORE_TESTS} ${CMAKE_SOURCE_DIR}/Tests/Support/TestMain.cpp)
      set(deps)
      foreach(d IN LISTS M_CORE_TEST_DEPS)
        list(APPEND deps ${d}${variant})
      endforeach()
      target_link_libraries(${exe} PRIVATE ${name}Core${variant} ${deps} GTest::gtest GTest::gmock Threads::Threads)
      target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
      if(variant STREQUAL "_san")
        set(label sanitize)
      else()
        set(label core)
      endif()
      add_test(NAME ${exe} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} $<TARGET_FILE:${exe}>)
      set_tests_properties(${exe} PROPERTIES LABELS ${label})
    endforeach()
  endif()
  if(M_UI_TESTS)
    list(TRANSFORM M_UI_TESTS PREPEND ${dir}/)
    set(exe ${name}UiTests)
    add_executable(${exe} ${M_UI_TESTS} ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${name} ${M_UI_TEST_DEPS} Qt6::Test GTest::gtest GTest::gmock)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
    add_test(NAME ${exe} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:${exe}>)
    set_tests_properties(${exe} PROPERTIES LABELS ui)
  endif()
  if(M_DESKTOP_TESTS)
    list(TRANSFORM M_DESKTOP_TESTS PREPEND ${dir}/)
    set(exe ${name}DesktopTests)
    add_executable(${exe} ${M_DESKTOP_TESTS} ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${M_DESKTOP_TEST_DEPS} Qt6::Test GTest::gtest GTest::gmock)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
    add_test(NAME ${exe} COMMAND ${CMAKE_SOURCE_DIR}/scripts/desktop-session $<TARGET_FILE:${exe}>)
    set_tests_properties(${exe} PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 600)
  endif()
endfunction()
