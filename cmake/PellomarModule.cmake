# pellomar_module(<Name> ...) declares the targets of one module of Packages/<Name>, before the
# module's area files fill them with target_sources() and target_link_libraries().
#
# A layer's target exists when its folder does (a layer named in HEADER_ONLY gives an INTERFACE
# library, any other a static one):
#   <Name>Core          from Core/     standard C++ and the non-Qt libraries only
#   <Name>Core_san      the same sources again under ASan and UBSan (follows <Name>Core's sources)
#   <Name>Ports         from Ports/    ports that speak Qt types (Qt Gui, no widgets); PellomarCore only
#   <Name>              from UI/       the tool and its Qt Widgets views
#   <Name>Linux         from Linux/    the Linux implementations of the ports
#   <Name>Testing       from Testing/  fakes and manual clocks, Qt-free, linked by tests only
#   <Name>Testing_san   its sanitizer twin
#   <Name>Bundle        share/pellomar-kit/<Name>_<Name>/ with compiled catalogues and resources
#
#   pellomar_module(<Name>
#     [LAYERS <folder>...]                    only these layers' targets (Core Ports UI Linux Testing)
#     [HEADER_ONLY <folder>...]               these layers hold headers only
#     [CORE_DEPS <other module>Core...]       twinned: the _san Core links the deps' _san twins
#     [CORE_LIBS <library>...]                outside libraries of Core (never Qt)
#     [TESTING_DEPS <other module>Testing...] twinned like CORE_DEPS
#     [PORTS_LIBS ...] [UI_DEPS ...] [UI_LIBS ...] [LINUX_DEPS ...] [LINUX_LIBS ...]
#     [PO_LANGS <lang>...])
#
# Area files then add what they own (paths relative to the module's folder):
#   target_sources(<Name>Core PRIVATE Core/Thing.cpp)
#   pellomar_texts(<Name> <part>)                 Resources/po/<part>-<lang>.po, merged per language
#   pellomar_resources(<Name> <file>...)          Resources/<file> copied into the bundle
#   pellomar_tests(<Name> <lane> <source>... [LINKS ...])  lane: core (+ sanitize twin), ui, adapter, desktop
#   pellomar_test_helper(<program> FOR <Name> <lane> SOURCES ... [LINKS ...])
#   pellomar_test_executable(<program> LANE <lane> SOURCES ... [LINKS ...] [ARGS ...])
#   pellomar_benchmark(<program> SOURCES ... [LINKS ...])
#   pellomar_layer(<target> <layer>)              a library of a layer made by hand, for the layer check
#   pellomar_plugin(<name> SOURCES ... [LINKS ...])  lib/lib<name>.so, loaded by the program on first use
# Test programs, helpers and benchmarks are made only when tests are built (BUILD_TESTING).
#
# Every layer target's link list is written to layers/<target>.txt at generate time, for
# scripts/check-layers.
set(PELLOMAR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
# The sanitized twins compile at -O1, the level ASan is made for, with line tables only (-g1),
# enough for the reports' file:line: half the compile time of -O2 -g, and they are half the build.
set(PELLOMAR_SANITIZE_COMPILE_FLAGS ${PELLOMAR_SANITIZE_FLAGS} -O1 -g1)
set(PELLOMAR_TEST_ENV_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/test-env)
set(PELLOMAR_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)
file(REMOVE_RECURSE ${PELLOMAR_LAYERS_DIR})

# Records a target's layer and, at generate time, its resolved link list.
function(pellomar_layer target layer)
  set_target_properties(${target} PROPERTIES PELLOMAR_LAYER ${layer})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(links INTERFACE_LINK_LIBRARIES)
  else()
    set(links LINK_LIBRARIES)
  endif()
  file(GENERATE OUTPUT ${PELLOMAR_LAYERS_DIR}/${target}.txt
    CONTENT "${layer}\n$<JOIN:$<TARGET_PROPERTY:${target},${links}>,\n>\n")
endfunction()

# Records the link lists of every other library of the build (layer "other"), so that the layer
# check also follows a dependency that goes through a library of no layer. Called once, at the end
# of the top-level CMakeLists.txt.
function(pellomar_record_other_libraries)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(layer ${target} PELLOMAR_LAYER)
      if(type MATCHES "LIBRARY$" AND NOT layer)
        pellomar_layer(${target} other)
      endif()
    endforeach()
  endwhile()
endfunction()

# A static library of a layer, or an INTERFACE library when the module declares the layer
# header-only.
function(_pellomar_layer_library target layer header_only)
  if(header_only)
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  else()
    add_library(${target} STATIC)
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/Packages)
  if(NOT header_only AND layer STREQUAL "ui")
    target_precompile_headers(${target} REUSE_FROM PellomarPchQtWidgets)
  elseif(NOT header_only AND layer MATCHES "^(ports|linux)$")
    target_precompile_headers(${target} REUSE_FROM PellomarPchQtGui)
  endif()
  pellomar_layer(${target} ${layer})
  set(_pellomar_scope ${scope} PARENT_SCOPE)
endfunction()

# <deps> with the twin's suffix where the twin exists.
function(_pellomar_twin_names out variant)
  set(names)
  foreach(d IN LISTS ARGN)
    if(TARGET ${d}${variant})
      list(APPEND names ${d}${variant})
    else()
      list(APPEND names ${d})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(pellomar_module name)
  cmake_parse_arguments(M "" ""
    "LAYERS;HEADER_ONLY;CORE_DEPS;CORE_LIBS;TESTING_DEPS;PORTS_LIBS;UI_DEPS;UI_LIBS;LINUX_DEPS;LINUX_LIBS;PO_LANGS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT DEFINED M_LAYERS)
    set(M_LAYERS Core Ports UI Linux Testing)
  endif()
  foreach(layer Core Ports UI Linux Testing)
    set(has_${layer} OFF)
    set(headers_${layer} OFF)
    if(layer IN_LIST M_HEADER_ONLY)
      set(headers_${layer} ON)
    endif()
    if(IS_DIRECTORY ${dir}/${layer} AND layer IN_LIST M_LAYERS)
      set(has_${layer} ON)
    endif()
  endforeach()
  set(bundle_dir ${PELLOMAR_SHARE_DIR}/${name}_${name})

  # --- resource bundle -------------------------------------------------------
  # The catalogue of each language is merged from the parts the area files name
  # (pellomar_texts), so that areas of a module keep their texts apart.
  set(marker ${bundle_dir}/.bundle)
  add_custom_command(OUTPUT ${marker}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${marker} VERBATIM)
  add_custom_target(${name}Bundle ALL DEPENDS ${marker})
  set_target_properties(${name}Bundle PROPERTIES PELLOMAR_PO_LANGS "${M_PO_LANGS}")
  foreach(lang IN LISTS M_PO_LANGS)
    set(mo ${bundle_dir}/locale/${lang}/LC_MESSAGES/${name}.mo)
    set(merged ${CMAKE_CURRENT_BINARY_DIR}/po/${name}-${lang}.po)
    set(pos $<TARGET_PROPERTY:${name}Bundle,PELLOMAR_PO_${lang}>)
    if(EXISTS ${dir}/Resources/po/${lang}.po)
      set_property(TARGET ${name}Bundle APPEND PROPERTY PELLOMAR_PO_${lang} ${dir}/Resources/po/${lang}.po)
    endif()
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}/locale/${lang}/LC_MESSAGES ${CMAKE_CURRENT_BINARY_DIR}/po
      COMMAND ${MSGCAT} --use-first --force-po -o ${merged} ${pos}
      COMMAND ${MSGFMT} --check-format --check-domain -o ${mo} ${merged}
      DEPENDS ${pos} VERBATIM COMMAND_EXPAND_LISTS)
    target_sources(${name}Bundle PRIVATE ${mo})
  endforeach()
  # Hidden files stay behind: the build's marker, and any lock or backup file
  # an editor left in the bundle.
  install(DIRECTORY ${bundle_dir} DESTINATION share/pellomar-kit PATTERN ".*" EXCLUDE)

  # --- Core and its twin -------------------------------------------------------
  if(has_Core)
    _pellomar_layer_library(${name}Core core ${headers_Core})
    target_link_libraries(${name}Core ${_pellomar_scope} ${M_CORE_DEPS} ${M_CORE_LIBS})
    _pellomar_layer_library(${name}Core_san core ${headers_Core})
    add_dependencies(${name}Core ${name}Bundle)
    add_dependencies(${name}Core_san ${name}Bundle)
    _pellomar_twin_names(deps _san ${M_CORE_DEPS})
    target_link_libraries(${name}Core_san ${_pellomar_scope} ${deps} ${M_CORE_LIBS})
    target_compile_options(${name}Core_san ${_pellomar_scope} ${PELLOMAR_SANITIZE_COMPILE_FLAGS})
    target_link_options(${name}Core_san ${_pellomar_scope} ${PELLOMAR_SANITIZE_FLAGS})
    if(_pellomar_scope STREQUAL "PUBLIC")
      # The twin compiles whatever the area files give the plain library; only tests use it.
      target_sources(${name}Core_san PRIVATE $<TARGET_PROPERTY:${name}Core,SOURCES>)
      if(NOT BUILD_TESTING)
        set_target_properties(${name}Core_san PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
    endif()
  endif()

  # --- Qt-level ports, UI and Linux --------------------------------------------
  if(has_Ports)
    _pellomar_layer_library(${name}Ports ports ${headers_Ports})
    target_link_libraries(${name}Ports ${_pellomar_scope} ${name}Core ${M_PORTS_LIBS} Qt6::Gui)
    set_target_properties(${name}Ports PROPERTIES AUTOMOC ON)
  endif()
  if(has_UI)
    _pellomar_layer_library(${name} ui ${headers_UI})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} ${_pellomar_scope} ${M_UI_DEPS} ${M_UI_LIBS} Qt6::Widgets)
    foreach(own ${name}Core ${name}Ports)
      if(TARGET ${own})
        target_link_libraries(${name} ${_pellomar_scope} ${own})
      endif()
    endforeach()
  endif()
  if(has_Linux)
    _pellomar_layer_library(${name}Linux linux ${headers_Linux})
    set_target_properties(${name}Linux PROPERTIES AUTOMOC ON)
    target_link_libraries(${name}Linux ${_pellomar_scope} ${M_LINUX_DEPS} ${M_LINUX_LIBS} Qt6::Gui)
    foreach(own ${name}Core ${name}Ports)
      if(TARGET ${own})
        target_link_libraries(${name}Linux ${_pellomar_scope} ${own})
      endif()
    endforeach()
  endif()

  # --- test doubles --------------------------------------------------------------
  if(has_Testing)
    foreach(variant "" "_san")
      _pellomar_layer_library(${name}Testing${variant} testing ${headers_Testing})
      _pellomar_twin_names(deps "${variant}" ${name}Core ${M_TESTING_DEPS})
      target_link_libraries(${name}Testing${variant} ${_pellomar_scope} ${deps})
    endforeach()
    if(_pellomar_scope STREQUAL "PUBLIC")
      target_sources(${name}Testing_san PRIVATE $<TARGET_PROPERTY:${name}Testing,SOURCES>)
    endif()
    if(NOT BUILD_TESTING AND _pellomar_scope STREQUAL "PUBLIC")
      set_target_properties(${name}Testing ${name}Testing_san PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  set_property(DIRECTORY PROPERTY PELLOMAR_TESTING_DEPS_${name} "${M_TESTING_DEPS}")
endfunction()

# Adds Resources/po/<part>-<lang>.po of every language of the module to its catalogues.
function(pellomar_texts name)
  get_target_property(langs ${name}Bundle PELLOMAR_PO_LANGS)
  foreach(part IN LISTS ARGN)
    foreach(lang IN LISTS langs)
      set_property(TARGET ${name}Bundle APPEND PROPERTY PELLOMAR_PO_${lang}
        ${CMAKE_CURRENT_SOURCE_DIR}/Resources/po/${part}-${lang}.po)
    endforeach()
  endforeach()
endfunction()

# Copies Resources/<file> into the module's bundle on every build (a file named twice, once).
function(pellomar_resources name)
  get_target_property(done ${name}Bundle PELLOMAR_RESOURCES)
  foreach(res IN LISTS ARGN)
    if(res IN_LIST done)
      continue()
    endif()
    set_property(TARGET ${name}Bundle APPEND PROPERTY PELLOMAR_RESOURCES ${res})
    list(APPEND done ${res})
    set(out ${PELLOMAR_SHARE_DIR}/${name}_${name}/${res})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/Resources/${res} ${out}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Resources/${res} VERBATIM)
    target_sources(${name}Bundle PRIVATE ${out})
  endforeach()
endfunction()

# --- test lanes --------------------------------------------------------------------
# One test program per module and lane, made when an area file first adds to it:
#   core     <Name>CoreTests      no display; again as <Name>CoreTests_san (label sanitize)
#   ui       <Name>UiTests        the views, Qt offscreen
#   adapter  <Name>AdapterTests   Linux adapters that need no desktop, Qt offscreen
#   desktop  <Name>DesktopTests   a private X11 desktop with a tray and a session bus
# Each program also links the module's test doubles. Without BUILD_TESTING nothing is made.
# GCC 12 sees out-of-bounds copies in chains of std::string additions that cannot happen (its
# bug 105329), more often once the test headers come precompiled: a warning there, not an error.
set(PELLOMAR_TEST_COMPILE_OPTIONS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=array-bounds>)
set(PELLOMAR_LANE_core Core)
set(PELLOMAR_LANE_ui Ui)
set(PELLOMAR_LANE_adapter Adapter)
set(PELLOMAR_LANE_desktop Desktop)

function(_pellomar_test_program name lane out)
  if(NOT DEFINED PELLOMAR_LANE_${lane})
    message(FATAL_ERROR "pellomar_tests: unknown lane '${lane}' (core, ui, adapter, desktop)")
  endif()
  set(exe ${name}${PELLOMAR_LANE_${lane}}Tests)
  set(${out} ${exe} PARENT_SCOPE)
  if(TARGET ${exe})
    return()
  endif()
  get_property(testing_deps DIRECTORY PROPERTY PELLOMAR_TESTING_DEPS_${name})
  if(lane STREQUAL "core")
    foreach(variant "" "_san")
      add_executable(${exe}${variant})
      _pellomar_twin_names(deps "${variant}" ${name}Core ${name}Testing ${testing_deps})
      foreach(d IN LISTS deps)
        if(TARGET ${d})
          target_link_libraries(${exe}${variant} PRIVATE ${d})
        endif()
      endforeach()
      target_link_libraries(${exe}${variant} PRIVATE PellomarTestMain GTest::gtest GTest::gmock Threads::Threads)
      target_include_directories(${exe}${variant} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
      target_compile_options(${exe}${variant} PRIVATE ${PELLOMAR_TEST_COMPILE_OPTIONS})
      add_test(NAME ${exe}${variant} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} $<TARGET_FILE:${exe}${variant}>)
    endforeach()
    target_precompile_headers(${exe} REUSE_FROM PellomarPchCoreTests)
    target_precompile_headers(${exe}_san REUSE_FROM PellomarPchCoreTests_san)
    target_sources(${exe}_san PRIVATE $<TARGET_PROPERTY:${exe},SOURCES>)
    set_tests_properties(${exe} PROPERTIES LABELS core)
    set_tests_properties(${exe}_san PROPERTIES LABELS sanitize)
    return()
  endif()

  add_executable(${exe})
  set_target_properties(${exe} PROPERTIES AUTOMOC ON)
  # The ui lane tests views, the adapter lane the Linux forms of the ports, the desktop lane both.
  set(layers ${name}Linux)
  if(lane STREQUAL "ui")
    set(layers ${name})
  elseif(lane STREQUAL "desktop")
    set(layers ${name} ${name}Linux)
  endif()
  foreach(d ${layers} ${name}Testing ${testing_deps})
    if(TARGET ${d})
      target_link_libraries(${exe} PRIVATE ${d})
    endif()
  endforeach()
  target_link_libraries(${exe} PRIVATE PellomarQtTestMain Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
  target_compile_options(${exe} PRIVATE ${PELLOMAR_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${exe} REUSE_FROM PellomarPchQtTests)
  if(lane STREQUAL "desktop")
    add_test(NAME ${exe} COMMAND ${CMAKE_SOURCE_DIR}/scripts/desktop-session $<TARGET_FILE:${exe}>)
    set_tests_properties(${exe} PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 600)
  else()
    add_test(NAME ${exe} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:${exe}>)
    set_tests_properties(${exe} PROPERTIES LABELS ${lane})
  endif()
endfunction()

# Adds test sources (relative to the module's folder) to the module's program of that lane, and
# the libraries they need beyond the lane's own.
function(pellomar_tests name lane)
  cmake_parse_arguments(T "" "" "LINKS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  _pellomar_test_program(${name} ${lane} exe)
  target_sources(${exe} PRIVATE ${T_UNPARSED_ARGUMENTS})
  if(T_LINKS)
    target_link_libraries(${exe} PRIVATE ${T_LINKS})
    if(lane STREQUAL "core")
      _pellomar_twin_names(links _san ${T_LINKS})
      target_link_libraries(${exe}_san PRIVATE ${links})
    endif()
  endif()
endfunction()

# Runs some tests of a module's desktop test program again under each window manager named, on a
# private desktop of scripts/window-manager-session: <Module>DesktopTests_<wm>, in the desktop lane.
#   pellomar_window_manager_tests(<Module> FILTER <gtest filter> WINDOW_MANAGERS <wm>...)
function(pellomar_window_manager_tests name)
  cmake_parse_arguments(W "" "FILTER" "WINDOW_MANAGERS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  foreach(wm ${W_WINDOW_MANAGERS})
    add_test(NAME ${name}DesktopTests_${wm}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/window-manager-session ${wm}
        $<TARGET_FILE:${name}DesktopTests> --gtest_filter=${W_FILTER})
    set_tests_properties(${name}DesktopTests_${wm} PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 600)
  endforeach()
endfunction()

# A small program that a lane's tests start (a second writer, a drag source, ...), built beside
# the test programs and before them. For the core lane it comes with a _san twin that links the
# sanitized twins of LINKS, which the sanitized tests start.
function(pellomar_test_helper program)
  cmake_parse_arguments(H "" "" "FOR;SOURCES;LINKS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  list(GET H_FOR 0 name)
  list(GET H_FOR 1 lane)
  _pellomar_test_program(${name} ${lane} exe)
  set(twin)
  if(lane STREQUAL "core")
    set(twin _san)
  endif()
  foreach(variant IN ITEMS "" ${twin})
    add_executable(${program}${variant} ${H_SOURCES})
    _pellomar_twin_names(links "${variant}" ${H_LINKS})
    target_link_libraries(${program}${variant} PRIVATE ${links})
    if(NOT lane STREQUAL "core")
      set_target_properties(${program}${variant} PROPERTIES AUTOMOC ON)
    endif()
    add_dependencies(${exe}${variant} ${program}${variant})
  endforeach()
endfunction()

# --- precompiled headers ---------------------------------------------------------
# Each kind of target shares one precompiled header of the heavy headers it uses (Qt Widgets,
# GoogleTest, nlohmann-json), made by a small donor target with the same flags: static libraries
# or position-independent executables, the sanitizer flags for twins. A donor links the fewest Qt
# modules its users link (each Qt module defines a macro that must not be missing where the header
# is used).
set(PELLOMAR_PCH_DIR ${CMAKE_BINARY_DIR}/pch)
file(CONFIGURE OUTPUT ${PELLOMAR_PCH_DIR}/donor.cpp CONTENT "int main() { return 0; }\n")
file(CONFIGURE OUTPUT ${PELLOMAR_PCH_DIR}/library.cpp CONTENT "// The Qt libraries' precompiled header is made here.\n")
set(PELLOMAR_PCH_QT_GUI <QCoreApplication> <QGuiApplication> <QImage> <QObject> <QPainter> <QPointer>
  <QString> <QTimer> <QUrl> <functional> <memory> <string> <vector>)
set(PELLOMAR_PCH_QT ${PELLOMAR_PCH_QT_GUI} <QApplication> <QWidget>)
add_library(PellomarPchQtGui OBJECT ${PELLOMAR_PCH_DIR}/library.cpp)
target_link_libraries(PellomarPchQtGui PRIVATE Qt6::Gui)
target_precompile_headers(PellomarPchQtGui PRIVATE ${PELLOMAR_PCH_QT_GUI})
add_library(PellomarPchQtWidgets OBJECT ${PELLOMAR_PCH_DIR}/library.cpp)
target_link_libraries(PellomarPchQtWidgets PRIVATE Qt6::Widgets)
target_precompile_headers(PellomarPchQtWidgets PRIVATE ${PELLOMAR_PCH_QT})

# --- shared test entry points and precompiled headers --------------------------
# The entry points are compiled once for all test programs.
if(BUILD_TESTING)
  # Only what nearly every test includes: a header that a few use (nlohmann-json) costs the others
  # more to load with the precompiled header than it saves them.
  set(PELLOMAR_PCH_CORE_TESTS <gtest/gtest.h> <gmock/gmock.h> <filesystem> <functional> <memory> <string>
    <vector>)
  # <QTest> stays out: its macros take each test program's own folders.
  set(PELLOMAR_PCH_QT_TESTS ${PELLOMAR_PCH_CORE_TESTS} ${PELLOMAR_PCH_QT})

  add_library(PellomarTestMain OBJECT ${CMAKE_SOURCE_DIR}/Tests/Support/TestMain.cpp)
  target_link_libraries(PellomarTestMain PRIVATE GTest::gtest)
  add_library(PellomarQtTestMain OBJECT ${CMAKE_SOURCE_DIR}/Tests/Support/QtTestMain.cpp)
  target_link_libraries(PellomarQtTestMain PRIVATE GTest::gtest Qt6::Widgets)

  foreach(variant "" "_san")
    add_executable(PellomarPchCoreTests${variant} ${PELLOMAR_PCH_DIR}/donor.cpp)
    target_include_directories(PellomarPchCoreTests${variant} PRIVATE ${CMAKE_SOURCE_DIR}/Packages)
    target_link_libraries(PellomarPchCoreTests${variant} PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(PellomarPchCoreTests${variant} PRIVATE ${PELLOMAR_PCH_CORE_TESTS})
  endforeach()
  target_compile_options(PellomarPchCoreTests_san PRIVATE ${PELLOMAR_SANITIZE_COMPILE_FLAGS})
  target_link_options(PellomarPchCoreTests_san PRIVATE ${PELLOMAR_SANITIZE_FLAGS})

  add_executable(PellomarPchQtTests ${PELLOMAR_PCH_DIR}/donor.cpp)
  target_link_libraries(PellomarPchQtTests PRIVATE GTest::gtest GTest::gmock
    Qt6::Widgets)
  target_precompile_headers(PellomarPchQtTests PRIVATE ${PELLOMAR_PCH_QT_TESTS})
endif()

# A test program with its own main (a picture taker, a harness), run in a lane as it is.
# LANE private-desktop runs it in the desktop lane through scripts/private-desktop.
#   pellomar_test_executable(<program> LANE <lane> SOURCES ... [LINKS ...] [ARGS ...])
function(pellomar_test_executable program)
  cmake_parse_arguments(X "" "LANE" "SOURCES;LINKS;ARGS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${program} ${X_SOURCES})
  set_target_properties(${program} PROPERTIES AUTOMOC ON)
  target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support)
  target_link_libraries(${program} PRIVATE ${X_LINKS})
  if(X_LANE STREQUAL "desktop")
    add_test(NAME ${program} COMMAND ${CMAKE_SOURCE_DIR}/scripts/desktop-session $<TARGET_FILE:${program}> ${X_ARGS})
    set_tests_properties(${program} PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 600)
  elseif(X_LANE STREQUAL "private-desktop")
    # The desktop lane, on a desktop whose bus and services see only private folders.
    add_test(NAME ${program} COMMAND ${CMAKE_SOURCE_DIR}/scripts/private-desktop $<TARGET_FILE:${program}> ${X_ARGS})
    set_tests_properties(${program} PROPERTIES LABELS desktop RUN_SERIAL ON TIMEOUT 600)
  elseif(X_LANE STREQUAL "core")
    add_test(NAME ${program} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} $<TARGET_FILE:${program}> ${X_ARGS})
    set_tests_properties(${program} PROPERTIES LABELS core)
  else()
    add_test(NAME ${program} COMMAND ${PELLOMAR_TEST_ENV_SCRIPT} --offscreen $<TARGET_FILE:${program}> ${X_ARGS})
    set_tests_properties(${program} PROPERTIES LABELS ${X_LANE})
  endif()
endfunction()

# A Google Benchmark program (run by hand, not a test), built with the tests.
function(pellomar_benchmark program)
  cmake_parse_arguments(B "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${program} ${B_SOURCES})
  target_link_libraries(${program} PRIVATE ${B_LINKS} benchmark::benchmark)
endfunction()

# pellomar_plugin(<name> [TEST] SOURCES <file>... [LINKS <library>...])
# A shared library the program loads with dlopen on first use (PellomarCore/Linux/Plugin.h), so
# that the libraries it links are not loaded at start-up: built into lib/ beside bin/, installed
# to lib/ under the prefix, and built whenever the program is. Only the plain C entry points it
# marks with PELLOMAR_PLUGIN_EXPORT leave it; the static libraries inside it stay its own.
# TEST: a plug-in for tests only, neither installed nor built with the program.
function(pellomar_plugin name)
  cmake_parse_arguments(X "TEST" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${X_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/Packages)
  target_link_libraries(${name} PRIVATE ${X_LINKS})
  target_compile_definitions(${name} PRIVATE "PELLOMAR_PLUGIN_EXPORT=extern \"C\" __attribute__((visibility(\"default\")))")
  set_target_properties(${name} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,-z,defs)
  if(NOT X_TEST)
    install(TARGETS ${name} LIBRARY DESTINATION lib)
    set_property(GLOBAL APPEND PROPERTY PELLOMAR_PLUGINS ${name})
  endif()
endfunction()
