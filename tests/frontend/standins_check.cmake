cmake_minimum_required(VERSION 3.25)
# A weak definition that the linker takes in satisfies every reference to
# its name, so the real (strong) definition is never taken out of its static
# library: the real function is bypassed without a word. Two definitions of
# one name in different static libraries are just as quiet: whichever
# archive the linker reaches first wins. This script fails when either can
# happen in the program.
#
# 1. Until a subsystem is built, the least form of what others need of it
#    lives in that subsystem's folder, so the real module later replaces it.
#    The frontend's libraries must therefore define (strongly or weakly) no
#    name that a library of another subsystem defines strongly.
# 2. Modules that carry their own weak least form of a neighbour's service
#    (so that they link on their own, in tests) may overlap a real
#    definition, but in every linked program the real one must be the one
#    kept: a weak symbol in a program where a library defines the name
#    strongly is a bypassed definition.
#
# Arguments:
#   NM        the nm program
#   FRONTEND  the frontend's libraries, separated by "|"
#   LIBS      all of the program's libraries (the frontend's included), separated by "|"
#   PROGRAMS  programs linked from exactly those libraries (rule 2), separated by "|"

# Names defined in file, from one run of nm: each pair of arguments
# "types out" sets out to the names whose nm type letter is one of types.
function(defined_names file)
  execute_process(COMMAND ${NM} -g --defined-only ${file} OUTPUT_VARIABLE text ERROR_QUIET)
  string(REPLACE "\n" ";" lines "${text}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs types out)
    set(names)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-fA-F]* ([${types}]) (.+)$")
        list(APPEND names "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
  endwhile()
endfunction()

set(kWeak "VW")
set(kStrong "TDBRCGS")

string(REPLACE "|" ";" frontend "${FRONTEND}")
string(REPLACE "|" ";" libs "${LIBS}")
string(REPLACE "|" ";" programs "${PROGRAMS}")

# Strong definitions of the program's libraries, and where each is; those of
# the libraries outside the frontend; and the libraries' weak definitions.
set(strong_all)
set(outside_all)
set(weak_all)
foreach(lib IN LISTS libs)
  if(NOT EXISTS "${lib}")
    continue()
  endif()
  defined_names(${lib} ${kStrong} strong ${kWeak} weak)
  list(APPEND weak_all ${weak})
  get_filename_component(lib_name ${lib} NAME)
  foreach(name IN LISTS strong)
    list(APPEND strong_all "${name}")
    set("owner_${name}" "${lib_name}")
  endforeach()
  if(NOT lib IN_LIST frontend)
    foreach(name IN LISTS strong)
      list(APPEND outside_all "${name}")
      set("outside_${name}" "${lib_name}")
    endforeach()
  endif()
endforeach()

# Rule 1.
set(clashes)
set(frontend_count 0)
foreach(lib IN LISTS frontend)
  if(NOT EXISTS "${lib}")
    message(FATAL_ERROR "frontend library ${lib} is not built")
  endif()
  defined_names(${lib} "${kStrong}${kWeak}" names)
  list(LENGTH names n)
  math(EXPR frontend_count "${frontend_count} + ${n}")
  get_filename_component(lib_name ${lib} NAME)
  foreach(name IN LISTS names)
    if(name IN_LIST outside_all)
      list(APPEND clashes "${lib_name}: ${name} (also defined in ${outside_${name}})")
    endif()
  endforeach()
endforeach()
if(clashes)
  list(JOIN clashes "\n  " text)
  message(FATAL_ERROR "names the frontend defines although another subsystem's library defines them; "
                      "keep the owner's definition:\n  ${text}")
endif()

# Rule 2: weak least forms inside the program's own libraries.
set(overlaps)
foreach(name IN LISTS weak_all)
  if(name IN_LIST strong_all)
    list(APPEND overlaps "${name}")
  endif()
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
message(STATUS "${frontend_count} names defined by the frontend, none by another subsystem's library; "
               "${overlap_count} least forms inside the libraries, the real definition kept in every program")
