# The fuzz-long target: every fuzz target for QV_FUZZ_SECONDS (default 300)
# each, on the seeds and what earlier runs learned. Stops at the first
# target that finds a crash (the input lands in build/fuzz/<name>/).
if(DEFINED ENV{QV_FUZZ_SECONDS})
  set(seconds $ENV{QV_FUZZ_SECONDS})
else()
  set(seconds 300)
endif()
string(REPLACE "," ";" NAMES "${NAMES}")
foreach(entry IN LISTS NAMES)
  # name:timeout, the seconds one input may take
  string(REGEX REPLACE ":.*" "" name "${entry}")
  string(REGEX REPLACE ".*:" "" timeout "${entry}")
  set(work ${BUILD}/fuzz/${name})
  message(STATUS "fuzz ${name} for ${seconds} s")
  execute_process(
    COMMAND ${BUILD}/fuzz/${name}_fuzz -max_total_time=${seconds} -timeout=${timeout} -artifact_prefix=${work}/
            -print_final_stats=1 ${work}/corpus ${SOURCE}/tests/fuzz/corpus/${name}
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzz ${name} found a failure; see ${work}/")
  endif()
endforeach()
