# One declaration per subsystem, in layer order (lowest first):
#
#   orvel_subsystem(<folder> [WIDGETS] [UNITY] [UNITY_BATCH <files>] [LINKS <targets>...]
#                   [PRIVATE_LINKS <targets>...])
#
# makes the core target <folder> from every .cpp of the folder and its subfolders except
# forms/; it links every core declared before it (a layer may use anything below it) and
# LINKS publicly. WIDGETS marks a window layer (ui, editor): moc runs, Qt Widgets links.
# UNITY compiles the core and its forms several files a unit (ORVEL_UNITY_CORES): their
# file-scope names must then be unique within the folder. UNITY_BATCH gives a subsystem
# fewer files a unit than ORVEL_UNITY_CORE_BATCH.
# A folder without sources yet is skipped. After the last declaration,
# orvel_finish_subsystems() adds what follows from the list:
#   - <folder>_forms from <folder>/forms/ (every subfolder too), above every core and
#     the window layers;
#   - the test programs tests_<folder> (tests/<folder>/) and tests_<folder>_forms
#     (tests/<folder>_forms/), each with its own main.cpp or GoogleTest's;
#   - the benchmarks bench/<folder>/bench_*.cpp and fuzz targets fuzz/<folder>/fuzz_*.cpp,
#     linked with their folder's core (a benchmark whose name has Window or Timeline also
#     links the window layers and the folder's forms);
#   - ORVEL_CORE_TARGETS, ORVEL_WINDOW_TARGETS and ORVEL_FORMS_TARGETS for the program,
#     the screenshot tool and the top-level benchmarks and fuzz targets.
# The order of declarations is also the order the layer check (scripts/check-layers) reads.

set_property(GLOBAL PROPERTY ORVEL_SUBSYSTEMS "")
option(ORVEL_UNITY_TESTS "Compile the test programs several files a unit" ON)
# 0 puts a whole test program in one unit: it compiles in less than half the time of units
# of eight files, since GoogleTest, Qt and the subsystems' headers are parsed once.
set(ORVEL_UNITY_BATCH 0 CACHE STRING "Test files a unit (0: the whole program)")
option(ORVEL_UNITY_CORES "Compile the subsystems marked UNITY several files a unit" ON)
set(ORVEL_UNITY_CORE_BATCH 16 CACHE STRING "Files of a subsystem's code a unit")
# Compile options for the subsystems' cores and the fuzz targets alone, after the build
# type's: the sanitizer and fuzz tree of scripts/ci-checks optimises the code its fuzz
# targets run and leaves the window layers, the forms and the tests unoptimised.
set(ORVEL_CORE_OPTIONS "" CACHE STRING "Compile options for the subsystems' cores alone")
set(ORVEL_TEST_SOURCES "" CACHE STRING "Test files of the programs a sanitizer tree builds in part")
# The sanitizer trees of scripts/ci-checks run their programs whole, without CTest: they
# need not run each program at build time to list its tests.
option(ORVEL_CTEST_DISCOVERY "List each test program's tests for CTest when it is built" ON)
# Found here, at file scope: GoogleTest's discovery keeps its script path in a variable.
include(CTest)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(orvel_subsystem folder)
  cmake_parse_arguments(ARG "WIDGETS;UNITY" "UNITY_BATCH" "LINKS;PRIVATE_LINKS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVEL_SUBSYSTEMS ${folder})
  if(ARG_UNITY)
    set_property(GLOBAL APPEND PROPERTY ORVEL_UNITY_SUBSYSTEMS ${folder})
  endif()
  if(ARG_UNITY_BATCH)
    set_property(GLOBAL PROPERTY ORVEL_UNITY_BATCH_${folder} ${ARG_UNITY_BATCH})
  endif()
  if(ARG_WIDGETS)
    set_property(GLOBAL APPEND PROPERTY ORVEL_WIDGET_SUBSYSTEMS ${folder})
  endif()
  set(base ${CMAKE_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${base}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${base}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${base}/forms/")
  list(FILTER headers EXCLUDE REGEX "^${base}/forms/")
  if(NOT sources)
    return()
  endif()
  get_property(below GLOBAL PROPERTY ORVEL_CORE_TARGETS)
  if(ARG_WIDGETS)
    get_property(windows_below GLOBAL PROPERTY ORVEL_WINDOW_TARGETS)
    list(APPEND below ${windows_below})
  endif()
  add_library(${folder} STATIC ${sources} ${headers})
  target_include_directories(${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${folder} PUBLIC ${below} ${ARG_LINKS})
  if(ARG_PRIVATE_LINKS)
    target_link_libraries(${folder} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
  orvel_unity_core(${folder} ${folder})
  if(ARG_WIDGETS)
    set_target_properties(${folder} PROPERTIES AUTOMOC ON)
    target_link_libraries(${folder} PUBLIC Qt6::Widgets)
    set_property(GLOBAL APPEND PROPERTY ORVEL_WINDOW_TARGETS ${folder})
  else()
    target_compile_options(${folder} PRIVATE ${ORVEL_CORE_OPTIONS} ${ORVEL_FUZZ_COVERAGE})
    set_property(GLOBAL APPEND PROPERTY ORVEL_CORE_TARGETS ${folder})
  endif()
  # Window layers link every core, so a later core is in reach of ui and editor too.
  get_property(windows GLOBAL PROPERTY ORVEL_WINDOW_TARGETS)
  if(NOT ARG_WIDGETS)
    foreach(window ${windows})
      target_link_libraries(${window} PUBLIC ${folder})
    endforeach()
  endif()
endfunction()

# A unit includes its .cpp files, so gcc takes each for a header and warns of every type
# that uses a file-scope name of its file; in a unit that is no fault.
function(orvel_unity_quiet target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A core or forms target of a subsystem marked UNITY: one unit for a batch of its files.
function(orvel_unity_core target folder)
  get_property(unity GLOBAL PROPERTY ORVEL_UNITY_SUBSYSTEMS)
  if(ORVEL_UNITY_CORES AND folder IN_LIST unity)
    get_property(batch GLOBAL PROPERTY ORVEL_UNITY_BATCH_${folder})
    if(NOT batch OR (ORVEL_UNITY_CORE_BATCH GREATER 0 AND ORVEL_UNITY_CORE_BATCH LESS batch))
      set(batch ${ORVEL_UNITY_CORE_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    orvel_unity_quiet(${target})
  endif()
endfunction()

# A test program from tests/<name>/ linked with <links>.
function(orvel_test_program name)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # A sanitizer tree of scripts/ci-checks that runs only some suites of a program names
  # the files it compiles (ORVEL_TEST_SOURCES: tests_<name>=<file>,<file>... relative to the
  # source folder, one entry a program); every other program takes all of its files.
  foreach(entry IN LISTS ORVEL_TEST_SOURCES)
    if(entry MATCHES "^tests_${name}=(.*)$")
      string(REPLACE "," ";" sources "${CMAKE_MATCH_1}")
      list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
    endif()
  endforeach()
  add_executable(tests_${name} ${sources})
  # A folder with its own main.cpp sets up what its tests need (the window tests: an
  # application on the offscreen platform).
  if(EXISTS ${dir}/main.cpp)
    target_link_libraries(tests_${name} PRIVATE ${ARGN} GTest::gtest)
  else()
    target_link_libraries(tests_${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  endif()
  get_property(windows GLOBAL PROPERTY ORVEL_WINDOW_TARGETS)
  get_property(forms GLOBAL PROPERTY ORVEL_FORMS_TARGETS)
  foreach(link ${ARGN})
    if(link IN_LIST windows OR link IN_LIST forms)
      set_target_properties(tests_${name} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  target_include_directories(tests_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The test code itself unoptimised, with line tables: it compiles in half the time, and
  # the code under test keeps its own build's optimisation.
  target_compile_options(tests_${name} PRIVATE -O0 -g1)
  if(ORVEL_UNITY_TESTS)
    # The test files share one unit: their heavy headers (GoogleTest, Qt, the subsystem's
    # own) are most of a test file's compile time.
    set_target_properties(tests_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVEL_UNITY_BATCH})
    orvel_unity_quiet(tests_${name})
  endif()
  target_compile_definitions(tests_${name} PRIVATE
    ORVEL_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # Tests never ask for real-time priority.
  if(ORVEL_CTEST_DISCOVERY)
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 ENVIRONMENT ORVEL_NO_REALTIME=1)
  endif()
endfunction()

# One libFuzzer target for each fuzz_*.cpp of a folder, linking the given library; the
# code it runs is optimised as the cores are.
function(orvel_fuzz_targets dir library)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz_*.cpp)
  foreach(source ${fuzzers})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_compile_options(${name} PRIVATE ${ORVEL_CORE_OPTIONS} ${ORVEL_FUZZ_COVERAGE})
    target_link_libraries(${name} PRIVATE ${library})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()

function(orvel_finish_subsystems)
  get_property(subsystems GLOBAL PROPERTY ORVEL_SUBSYSTEMS)
  get_property(windows GLOBAL PROPERTY ORVEL_WINDOW_TARGETS)
  get_property(cores GLOBAL PROPERTY ORVEL_CORE_TARGETS)

  # The forms targets: track types, dialogs and tool windows of each subsystem.
  foreach(folder ${subsystems})
    set(base ${CMAKE_SOURCE_DIR}/${folder}/forms)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${base}/*.cpp)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${base}/*.h)
    if(NOT sources OR NOT TARGET ${folder} OR NOT windows)
      continue()
    endif()
    add_library(${folder}_forms STATIC ${sources} ${headers})
    set_target_properties(${folder}_forms PROPERTIES AUTOMOC ON)
    target_include_directories(${folder}_forms PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${folder}_forms PUBLIC ${folder} ${windows} Qt6::PrintSupport)
    orvel_unity_core(${folder}_forms ${folder})
    set_property(GLOBAL APPEND PROPERTY ORVEL_FORMS_TARGETS ${folder}_forms)
  endforeach()
  get_property(forms GLOBAL PROPERTY ORVEL_FORMS_TARGETS)

  if(BUILD_TESTING)
    foreach(folder ${subsystems})
      if(TARGET ${folder})
        orvel_test_program(${folder} ${folder})
      endif()
      if(TARGET ${folder}_forms)
        orvel_test_program(${folder}_forms ${folder}_forms)
      endif()
    endforeach()
  endif()

  # Benchmarks and fuzz targets kept beside their subsystem's name.
  foreach(folder ${subsystems})
    if(NOT TARGET ${folder})
      continue()
    endif()
    if(NOT ORVEL_FUZZ AND TARGET benchmark::benchmark)
      file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${folder}/bench_*.cpp)
      foreach(source ${benches})
        get_filename_component(name ${source} NAME_WE)
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE ${folder} benchmark::benchmark
          benchmark::benchmark_main)
        if(name MATCHES "Timeline|Window")
          target_link_libraries(${name} PRIVATE ${windows})
          if(TARGET ${folder}_forms)
            target_link_libraries(${name} PRIVATE ${folder}_forms)
          endif()
        endif()
        # A drop benchmark drives the tests' timeline of tracks.
        if(name MATCHES "DropTimeline")
          target_link_libraries(${name} PRIVATE GTest::gtest)
          target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        endif()
      endforeach()
    endif()
    if(ORVEL_FUZZ)
      orvel_fuzz_targets(${CMAKE_SOURCE_DIR}/fuzz/${folder} ${folder})
    endif()
  endforeach()

  set(ORVEL_CORE_TARGETS ${cores} PARENT_SCOPE)
  set(ORVEL_WINDOW_TARGETS ${windows} PARENT_SCOPE)
  set(ORVEL_FORMS_TARGETS ${forms} PARENT_SCOPE)
endfunction()
