cmake_minimum_required(VERSION 3.25)
# A weak definition that the linker takes in satisfies every reference to
# its name, so the real (strong) definition is never taken out of its static
# library: the real function is bypassed without a word. This script fails
# when that can happen in the program.
#
# 1. The stand-in libraries (neutral forms of neighbours that are not built
#    yet) must define no name that a library of the program defines for
#    real: such a stand-in is obsolete and must go.
# 2. Modules that carry their own weak least form of a neighbour's service
#    (so that they link on their own, in tests) may overlap a real
#    definition, but in every linked program the real one must be the one
#    kept: a weak symbol in a program where a library defines the name
#    strongly is a bypassed definition.
#
# Arguments:
#   NM        the nm program
#   STANDINS  stand-in libraries, each "<library file>><source file>", separated by "|"
#   LIBS      the program's libraries, separated by "|"
#   PROGRAMS  programs linked from exactly those libraries (rule 2), separated by "|"

# Names defined in file whose nm type letter is one of types.
function(defined_names file types out)
  execute_process(COMMAND ${NM} -g --defined-only ${file} OUTPUT_VARIABLE text ERROR_QUIET)
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* ([${types}]) (.+)$")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(kWeak "VW")
set(kStrong "TDBRCGS")

string(REPLACE "|" ";" libs "${LIBS}")
string(REPLACE "|" ";" standin_pairs "${STANDINS}")
string(REPLACE "|" ";" programs "${PROGRAMS}")

# Strong definitions of the program's libraries, and where each is.
set(strong_all)
foreach(lib IN LISTS libs)
  if(NOT EXISTS "${lib}")
    continue()
  endif()
  defined_names(${lib} ${kStrong} strong)
  get_filename_component(lib_name ${lib} NAME)
  foreach(name IN LISTS strong)
    list(APPEND strong_all "${name}")
    set("owner_${name}" "${lib_name}")
  endforeach()
endforeach()

# Rule 1.
set(clashes)
set(standin_count 0)
foreach(pair IN LISTS standin_pairs)
  string(REPLACE ">" ";" parts "${pair}")
  list(GET parts 0 lib)
  list(GET parts 1 source)
  if(NOT EXISTS "${lib}")
    message(FATAL_ERROR "stand-in library ${lib} is not built")
  endif()
  defined_names(${lib} ${kWeak} weak)
  list(LENGTH weak n)
  math(EXPR standin_count "${standin_count} + ${n}")
  foreach(name IN LISTS weak)
    if(name IN_LIST strong_all)
      list(APPEND clashes "${source}: ${name} (defined in ${owner_${name}})")
    endif()
  endforeach()
endforeach()
if(clashes)
  list(JOIN clashes "\n  " text)
  message(FATAL_ERROR "stand-ins defined for real by the program's libraries; delete them:\n  ${text}")
endif()

# Rule 2: weak least forms inside the program's own libraries.
set(overlaps)
foreach(lib IN LISTS libs)
  if(NOT EXISTS "${lib}")
    continue()
  endif()
  defined_names(${lib} ${kWeak} weak)
  foreach(name IN LISTS weak)
    if(name IN_LIST strong_all)
      list(APPEND overlaps "${name}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES overlaps)
set(bypassed)
foreach(program IN LISTS programs)
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "program ${program} is not built")
  endif()
  execute_process(COMMAND ${NM} -g --defined-only ${program} OUTPUT_VARIABLE text ERROR_QUIET)
  set(text "\n${text}")
  get_filename_component(program_name ${program} NAME)
  foreach(name IN LISTS overlaps)
    string(REPLACE "." "\\." pattern "${name}")
    string(REPLACE "$" "\\$" pattern "${pattern}")
    if(text MATCHES "\n[0-9a-fA-F]+ ([A-Za-z]) ${pattern}\n" AND CMAKE_MATCH_1 MATCHES "^[${kWeak}]$")
      list(APPEND bypassed "${program_name}: ${name} (the real one is in ${owner_${name}})")
    endif()
  endforeach()
endforeach()
if(bypassed)
  list(JOIN bypassed "\n  " text)
  message(FATAL_ERROR "programs that keep a weak least form in place of the real definition:\n  ${text}")
endif()

list(LENGTH overlaps overlap_count)
message(STATUS "${standin_count} stand-in names, none defined by the program's libraries; "
               "${overlap_count} least forms inside the libraries, the real definition kept in every program")
