# qv_fuzz(name SOURCES file... [TARGETS lib...] [LIBS lib...] [RUNS n] [TIMEOUT s])
#
# A libFuzzer target built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, apart from the main (g++) build: each source
# (a path under the source root) is compiled once to build/fuzz/obj and
# shared by every target that lists it; TARGETS are static libraries of the
# main build, linked as one group (they are not instrumented: only the
# SOURCES are); LIBS are linked by name (-l).
# The target's own file defines LLVMFuzzerTestOneInput.
#
# Each target becomes the CTest case Fuzz.<name>, a short run of RUNS inputs
# (2000 by default) from the seeds in tests/fuzz/corpus/<name>/, where one
# input taking TIMEOUT seconds (60 by default) counts as a hang; what it
# learns goes to build/fuzz/<name>/corpus, never into the tree (the program
# is build/fuzz/<name>_fuzz). The
# fuzz-long target runs every target for QV_FUZZ_SECONDS (300) each; call
# qv_fuzz_long_target after the last target (the test FuzzLong.RunsEveryTarget
# holds it to that).
#
# Declare targets in tests/fuzz/CMakeLists.txt: the rules for the shared
# objects live in that folder. Without clang (or its libFuzzer runtime) no
# target is made and a status line says so.

cmake_policy(SET CMP0116 NEW)

if(NOT DEFINED QV_FUZZ_WORKS)
  find_program(QV_CLANGXX NAMES clang++ clang++-14)
  set(works OFF)
  if(QV_CLANGXX)
    set(probe ${CMAKE_BINARY_DIR}/fuzz/probe.cpp)
    file(WRITE ${probe}
      "#include <cstddef>\n#include <cstdint>\n"
      "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${QV_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${CMAKE_BINARY_DIR}/fuzz/probe
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(QV_FUZZ_WORKS ${works} CACHE BOOL "clang builds libFuzzer targets here")
endif()

if(NOT QV_FUZZ_WORKS)
  message(STATUS "Fuzz targets skipped: clang with libFuzzer (packages clang, libclang-rt-14-dev) is not usable")
endif()

set(QV_FUZZ_CXXFLAGS
  -std=c++20 -g -O1 -fno-omit-frame-pointer
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -I${CMAKE_SOURCE_DIR}
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
set(QV_FUZZ_LINKFLAGS -fsanitize=fuzzer,address,undefined)

function(qv_fuzz name)
  if(NOT QV_FUZZ_WORKS)
    return()
  endif()
  cmake_parse_arguments(A "" "RUNS;TIMEOUT" "SOURCES;TARGETS;LIBS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 2000)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CCACHE_PROGRAM})
  endif()
  set(objects)
  foreach(src IN LISTS A_SOURCES)
    set(obj ${CMAKE_BINARY_DIR}/fuzz/obj/${src}.o)
    get_property(known GLOBAL PROPERTY QV_FUZZ_OBJ_${src} SET)
    if(NOT known)
      set_property(GLOBAL PROPERTY QV_FUZZ_OBJ_${src} ON)
      get_filename_component(obj_dir ${obj} DIRECTORY)
      file(MAKE_DIRECTORY ${obj_dir})
      add_custom_command(
        OUTPUT ${obj}
        COMMAND ${launcher} ${QV_CLANGXX} ${QV_FUZZ_CXXFLAGS} -MD -MF ${obj}.d -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
        DEPFILE ${obj}.d
        DEPENDS ${CMAKE_SOURCE_DIR}/${src}
        COMMENT "Fuzz build ${src}"
        VERBATIM)
    endif()
    list(APPEND objects ${obj})
  endforeach()
  set(exe ${CMAKE_BINARY_DIR}/fuzz/${name}_fuzz)
  set(libs)
  set(archives)
  set(archive_deps)
  if(A_TARGETS)
    list(APPEND archives -Wl,--start-group)
    foreach(t IN LISTS A_TARGETS)
      list(APPEND archives $<TARGET_FILE:${t}>)
      list(APPEND archive_deps ${t})
    endforeach()
    list(APPEND archives -Wl,--end-group)
  endif()
  foreach(lib IN LISTS A_LIBS)
    list(APPEND libs -l${lib})
  endforeach()
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${QV_CLANGXX} ${QV_FUZZ_LINKFLAGS} ${objects} ${archives} -o ${exe} ${libs}
    DEPENDS ${objects} ${archive_deps}
    COMMENT "Fuzz link ${name}"
    VERBATIM)
  add_custom_target(qv_fuzz_${name} ALL DEPENDS ${exe})

  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${work}/corpus)
  set(seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  add_test(NAME Fuzz.${name}
    COMMAND ${exe} -runs=${A_RUNS} -seed=1 -timeout=${A_TIMEOUT} -artifact_prefix=${work}/ ${work}/corpus ${seeds}
    WORKING_DIRECTORY ${work})
  # A fixed number of runs, not a time budget: the limit only catches a run
  # that stopped making progress, so it leaves room for a loaded machine.
  set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY QV_FUZZ_TARGETS ${name}:${A_TIMEOUT})
endfunction()

# Runs every declared target for a longer time; call after the targets.
function(qv_fuzz_long_target)
  if(NOT QV_FUZZ_WORKS)
    return()
  endif()
  get_property(names GLOBAL PROPERTY QV_FUZZ_TARGETS)
  string(REPLACE ";" "," names_csv "${names}")
  set(deps)
  foreach(entry IN LISTS names)
    string(REGEX REPLACE ":.*" "" n "${entry}")
    list(APPEND deps qv_fuzz_${n})
  endforeach()
  add_custom_target(fuzz-long
    COMMAND ${CMAKE_COMMAND} -DNAMES=${names_csv} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/tests/fuzz/run_long.cmake
    DEPENDS ${deps}
    USES_TERMINAL
    VERBATIM)
  # Every Fuzz.<name> case CTest knows must be in that list.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/long_run_targets.txt "${names_csv}")
  add_test(NAME FuzzLong.RunsEveryTarget
    COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
            -P ${CMAKE_SOURCE_DIR}/tests/fuzz/check_long_list.cmake)
endfunction()
