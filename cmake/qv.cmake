# Helpers shared by every folder.
include(GoogleTest)

# qv_add_present_subdirs(dir...) — adds each folder below the current source
# folder that holds a CMakeLists.txt. The folders (or, for one not there yet,
# its nearest parent) become configure dependencies, so a folder that appears
# later, on a merge or a checkout, re-runs CMake instead of being left out.
function(qv_add_present_subdirs)
  foreach(dir IN LISTS ARGN)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    set(watch ${path})
    while(NOT IS_DIRECTORY ${watch})
      get_filename_component(watch ${watch} DIRECTORY)
    endwhile()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watch})
    if(EXISTS ${path}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# qv_library(name SOURCES ... [DEPS ...] [PUBLIC_INCLUDE dir...])
function(qv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDE})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
  endif()
endfunction()

# Test programs compile as unity batches: QV_TEST_UNITY_BATCH of their C++
# sources in one translation unit (0 builds each alone), which pays for the
# headers they share once per batch instead of once per file. Each test
# file keeps its own names in a namespace of its own and undefines the
# macros it defines, so any files of a program may share a batch (with
# -DQV_TEST_UNITY_BATCH=1000 each program is one batch, where names two files
# define at file scope fail to compile). Eight, measured against four, six
# and twelve, cost the least compile time; a batch takes a few seconds to
# half a minute.
set(QV_TEST_UNITY_BATCH 8 CACHE STRING "C++ sources of a test program per unity batch (0: no batches)")

# Test programs carry line tables only: a failing test's backtrace and a
# debugger's stepping keep their files and lines, and full debug information
# made their compile half as long again (a batch of the package tests: 29 s
# with -g, 20 s with -g1). QV_TEST_DEBUG_INFO=-g gives it back.
set(QV_TEST_DEBUG_INFO -g1 CACHE STRING "Debug information option of the test programs")

# qv_test(name SOURCES ... [DEPS ...] [LABELS ...] [DISPLAY] [FOCUS]
#         [NO_DISCOVER]) — one GoogleTest executable, each TEST a CTest case.
# Its cases carry LABELS and, as every test below tests/, the label of their
# folder there (config, render, ...). DISPLAY marks tests that need an X
# display; FOCUS, tests that need its keyboard or mouse focus: they run
# alone, since a window any other test opens meanwhile can take the focus
# away. NO_DISCOVER leaves the cases to add_test calls of the caller (runs
# that each need their own environment). The program compiles with the
# precompiled header of tests/support (GoogleTest, GoogleMock and the test
# support header).
function(qv_test name)
  cmake_parse_arguments(A "DISPLAY;FOCUS;NO_DISCOVER" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS} ${QV_TEST_DEBUG_INFO})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} qv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(QV_TEST_UNITY_BATCH GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_TEST_UNITY_BATCH})
    # A TEST_F on a fixture of the file's anonymous namespace is a class of
    # the file alone: GCC says so of the main file, and in a batch each file
    # is included in one.
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    # GCC 12 takes std::string's own move in operator+(string&&, const char*)
    # for a copy out of bounds once a batch inlines it (false positives of
    # its bounds and string-overflow passes, in libstdc++'s code, not ours).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
    endif()
  endif()
  # The header is C++: C sources of the program compile without it. Product
  # sources a test program compiles itself compile alone and without it, as
  # they do in the product.
  foreach(src IN LISTS A_SOURCES)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    elseif(NOT path MATCHES "^${CMAKE_SOURCE_DIR}/tests/")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  # The label of the folder below tests/ (tests/CMakeLists.txt gives it to
  # the tests a folder adds itself; discovered cases need it here).
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set(labels ${folder} ${A_LABELS})
  set(serial FALSE)
  if(A_DISPLAY OR A_FOCUS)
    list(APPEND labels display)
  endif()
  if(A_FOCUS)
    set(serial TRUE)
  endif()
  if(A_NO_DISCOVER)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES RUN_SERIAL ${serial})
  # The labels are set by a file CTest reads after the discovered cases
  # (their list is <name>_TESTS there): gtest_discover_tests passes its
  # PROPERTIES on as a flat list, which would make a second label a property.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# qv_bench_test(name [DISPLAY]) — the test Bench.<name>: the benchmark
# program runs once, each benchmark for a moment, so one that hangs, crashes
# or fails its own set-up (SkipWithError prints "ERROR OCCURRED") fails the
# test run instead of only scripts/bench. DISPLAY labels a program that needs
# an X display; the test run has the virtual one.
function(qv_bench_test name)
  cmake_parse_arguments(A "DISPLAY" "" "" ${ARGN})
  set(labels bench)
  if(A_DISPLAY)
    list(APPEND labels display)
  endif()
  add_test(NAME Bench.${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(Bench.${name} PROPERTIES LABELS "${labels}" TIMEOUT 300
                       FAIL_REGULAR_EXPRESSION "ERROR OCCURRED;FATAL")
endfunction()

# qv_bench(name SOURCES ... [DEPS ...] [DISPLAY]) — a Google Benchmark
# executable in bench/, and its test (qv_bench_test).
function(qv_bench name)
  cmake_parse_arguments(A "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  if(A_DISPLAY)
    qv_bench_test(${name} DISPLAY)
  else()
    qv_bench_test(${name})
  endif()
endfunction()
