# Compiles every generated C source of one translation as strict C11 with
# all warnings as errors; fails on the first diagnostic.
file(GLOB sources ${GEN_DIR}/*.c)
if(NOT sources)
  message(FATAL_ERROR "no generated sources in ${GEN_DIR}")
endif()
foreach(src IN LISTS sources)
  execute_process(
    COMMAND ${CC} -std=c11 -pedantic -Wall -Wextra -Werror -fsyntax-only -I${INCLUDE} -I${GEN_DIR} ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "${src} does not compile cleanly as C11:\n${out}${err}")
  endif()
endforeach()
