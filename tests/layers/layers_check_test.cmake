cmake_minimum_required(VERSION 3.25)
# The layer check on small trees this script makes: each case writes a clean
# tree of three layers (diag, runtime, frontend, each one library), changes or
# adds a few files, links, or calls, builds the libraries with the C compiler
# and expects exactly the offences listed (none: the check passes).
#
# Arguments: CHECKER (layers_check.cmake), CC, AR, NM, CTAGS, WORK (a scratch
# folder).

# C text is written with "@" for ";", which CMake lists cannot hold.
set(kBaseFiles
  "diag/log.h" "int log_line(int value)@"
  "diag/log.c" "#include \"diag/log.h\"\nint log_line(int value) { return value@ }\nint shared_name(void) { return 1@ }\n"
  "runtime/core.h" "int core_step(void)@"
  "runtime/core.c" "#include \"runtime/core.h\"\n#include \"diag/log.h\"\nint core_step(void) { return log_line(1)@ }\n"
  "frontend/front.h" "int front_service(void)@"
  "frontend/front.c" "#include \"frontend/front.h\"\n#include \"runtime/core.h\"\nint front_service(void) { return core_step()@ }\n")
# "library|folder|dependencies|source"
set(kBaseLibraries
  "qv_log|diag||diag/log.c"
  "qv_core|runtime|qv_log|runtime/core.c"
  "qv_front|frontend|qv_core|frontend/front.c")

set(failures)
set(index 0)

# check_case(description [FILES path text ...] [LIBRARIES entry ...] [DEFINES -DNAME=value ...]
#            [EXPECT offence ...])
# FILES replace or add files of the base tree; LIBRARIES replace the base
# library of the same name; DEFINES go to the check (no bundle header is
# allowed, and a folder without a written order is not read, unless they say
# otherwise: the small trees here order only the folders a case is about).
function(check_case description)
  cmake_parse_arguments(A "" "" "FILES;LIBRARIES;DEFINES;EXPECT" ${ARGN})
  math(EXPR index "${index} + 1")
  set(index ${index} PARENT_SCOPE)
  set(root "${WORK}/case${index}")
  file(REMOVE_RECURSE "${root}" "${root}.obj")

  set(files ${kBaseFiles} ${A_FILES})
  while(files)
    list(POP_FRONT files path text)
    string(REPLACE "@" ";" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endwhile()

  set(libraries)
  foreach(entry IN LISTS kBaseLibraries)
    string(REGEX MATCH "^[^|]+" name "${entry}")
    set(replaced FALSE)
    foreach(override IN LISTS A_LIBRARIES)
      if(override MATCHES "^${name}\\|")
        set(replaced TRUE)
        list(APPEND libraries "${override}")
      endif()
    endforeach()
    if(NOT replaced)
      list(APPEND libraries "${entry}")
    endif()
  endforeach()

  set(graph "")
  foreach(entry IN LISTS libraries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 folder)
    list(GET fields 2 deps)
    list(GET fields 3 source)
    get_filename_component(base "${source}" NAME)
    set(object "${root}.obj/${name}/${base}.o")
    set(archive "${root}.obj/lib${name}.a")
    file(MAKE_DIRECTORY "${root}.obj/${name}")
    execute_process(COMMAND ${CC} -c -I${root} -o ${object} ${root}/${source} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "case ${index}: cannot compile ${source}")
    endif()
    execute_process(COMMAND ${AR} rcs ${archive} ${object} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "case ${index}: cannot archive ${name}")
    endif()
    string(APPEND graph "${name}|${folder}|${archive}|${deps}\n")
  endforeach()
  file(WRITE "${root}.obj/link_graph.txt" "${graph}")

  set(readme)
  if(EXISTS "${root}/README.md")
    set(readme -DREADME=${root}/README.md)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DGRAPH=${root}.obj/link_graph.txt -DNM=${NM}
                          -DCTAGS=${CTAGS} -DBUNDLE_ALLOW= -DREQUIRE_ORDER=OFF ${A_DEFINES} ${readme} -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The offences are the lines before the closing error.
  string(REGEX REPLACE "CMake Error.*" "" err "${err}")
  string(REGEX REPLACE "\n+$" "" err "${err}")
  set(found)
  if(NOT err STREQUAL "")
    string(REPLACE "\n" ";" found "${err}")
  endif()
  list(SORT found)
  set(expected ${A_EXPECT})
  list(SORT expected)
  if(expected AND result EQUAL 0)
    list(APPEND failures "${description}: the check passed")
  elseif(NOT expected AND NOT result EQUAL 0)
    list(APPEND failures "${description}: the check failed:\n${err}")
  elseif(NOT "${found}" STREQUAL "${expected}")
    string(REPLACE ";" "\n    " found "${found}")
    string(REPLACE ";" "\n    " expected "${expected}")
    list(APPEND failures "${description}: offences\n    ${found}\n  expected\n    ${expected}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_case("a tree whose includes, links and calls point down passes")

check_case("an include into the same layer by a relative path passes"
  FILES "frontend/video/screen.c" "#include \"../front.h\"\n"
        "runtime/dma.c" "#include \"core.h\"\n#include <stdint.h>\n")

check_case("an include that climbs out of its folder to a higher layer"
  FILES "runtime/dma.c" "#include <stdint.h>\n#include \"../frontend/front.h\"\n"
  EXPECT "runtime/dma.c:2: layer 2 includes \"../frontend/front.h\" (frontend/front.h) of layer 4")

check_case("an include of a higher layer in angle brackets"
  FILES "diag/trace.h" "#include <runtime/core.h>\n"
  EXPECT "diag/trace.h:1: layer 1 includes <runtime/core.h> (runtime/core.h) of layer 2")

check_case("an include with blanks around the hash"
  FILES "runtime/dma.c" "  #  include \"frontend/front.h\"\n"
  EXPECT "runtime/dma.c:1: layer 2 includes \"frontend/front.h\" (frontend/front.h) of layer 4")

check_case("a header beside the including file is the one a quoted name finds"
  FILES "runtime/frontend/front.h" "int core_front(void)@"
        "runtime/dma.c" "#include \"frontend/front.h\"\n")

check_case("a library that links a library of a higher layer"
  LIBRARIES "qv_core|runtime|qv_log,qv_front|runtime/core.c"
  EXPECT "qv_core (runtime, layer 2) links qv_front (frontend, layer 4)")

check_case("a library that calls a function only a higher layer defines"
  FILES "runtime/core.c" "int front_service(void)@\nint core_step(void) { return front_service()@ }\n"
  EXPECT "qv_core (runtime, layer 2) uses front_service in core.c.o, defined only by qv_front (frontend, layer 4)")

check_case("a library that reads a variable only a higher layer defines"
  FILES "frontend/front.c" "int front_flag = 1@\nint front_service(void) { return 0@ }\n"
        "diag/log.c" "extern int front_flag@\nint log_line(int value) { return value + front_flag@ }\n"
  EXPECT "qv_log (diag, layer 1) uses front_flag in log.c.o, defined only by qv_front (frontend, layer 4)")

check_case("a name a lower layer defines as well as a higher one is no call upward"
  FILES "frontend/front.c" "int shared_name(void) { return 2@ }\nint front_service(void) { return 0@ }\n"
        "runtime/core.c" "int shared_name(void)@\nint core_step(void) { return shared_name()@ }\n")

check_case("a concern that includes another part of its folder, or a leaf library that includes the core"
  FILES "dyncode/loader/load.h" "int load(void)@"
        "dyncode/formats/read.h" "int read_format(void)@"
        "dyncode/formats/read.c" "#include \"dyncode/formats/read.h\"\n#include \"dyncode/loader/load.h\"\n"
        "input/binds/binds.c" "#include \"diag/log.h\"\n#include \"runtime/core.h\"\n"
  EXPECT "dyncode/formats/read.c:2: dyncode/formats/ includes dyncode/loader/load.h, outside what its concern may include"
         "input/binds/binds.c:2: input/binds/ includes runtime/core.h, outside what its concern may include")

# The subfolder order: frontend/ puts video/ before menu/, frontend/video/
# puts window/ before frame/ (its lead line goes on in a second comment line).
set(kLead "# Subfolder order (a subfolder includes only those before it):")
set(kOrdered
  "frontend/CMakeLists.txt" "# The program.\n${kLead} video,\n#   menu\nqv_library(qv_front)\n"
  "frontend/video/CMakeLists.txt" "${kLead} window, frame\n"
  "frontend/video/screen.h" "int screen(void)@"
  "frontend/video/window/window.h" "int window(void)@"
  "frontend/video/frame/frame.h" "int frame(void)@"
  "frontend/menu/menu.h" "int menu(void)@")

check_case("includes along the written orders, and to and from a folder's own files, pass"
  FILES ${kOrdered}
        "frontend/shared.h" "#include \"frontend/video/window/window.h\"\n"
        "frontend/video/screen.h" "#include \"frontend/video/frame/frame.h\"\n"
        "frontend/menu/menu.c" "#include \"frontend/video/screen.h\"\n#include \"../video/frame/frame.h\"\n#include \"../front.h\"\n#include \"frontend/shared.h\"\n"
        "frontend/video/frame/frame.c" "#include \"../window/window.h\"\n#include \"frontend/video/screen.h\"\n"
        "frontend/shell.c" "#include \"frontend/menu/menu.h\"\n#include \"frontend/video/frame/frame.h\"\n"
        "runtime/bus/bus.c" "#include \"runtime/dma/dma.h\"\n"
        "runtime/dma/dma.h" "#include \"runtime/bus/bus.h\"\n")

check_case("an include against a written order names the file, its line and both subfolders"
  FILES ${kOrdered}
        "frontend/video/screen.c" "#include \"frontend/video/screen.h\"\n#include \"frontend/menu/menu.h\"\n"
        "frontend/video/window/window.c" "#include \"../frame/frame.h\"\n"
        "frontend/video/frame/frame.c" "#include \"../window/window.h\"\n#include <frontend/menu/menu.h>\n"
  EXPECT "frontend/video/screen.c:2: frontend/video/ includes frontend/menu/menu.h of frontend/menu/, which does not come before it in the subfolder order of frontend/CMakeLists.txt"
         "frontend/video/window/window.c:1: frontend/video/window/ includes frontend/video/frame/frame.h of frontend/video/frame/, which does not come before it in the subfolder order of frontend/video/CMakeLists.txt"
         "frontend/video/frame/frame.c:2: frontend/video/ includes frontend/menu/menu.h of frontend/menu/, which does not come before it in the subfolder order of frontend/CMakeLists.txt")

# A file directly in a folder sits in its order after what it reaches:
# frontend/shared.h reaches menu/ (and frontend/outer.h through it),
# frontend/video/screen.h reaches frame/, both later than the includer.
check_case("an include that reaches a later subfolder through a file directly in a folder"
  FILES ${kOrdered}
        "frontend/shared.h" "#include \"frontend/menu/menu.h\"\n"
        "frontend/outer.h" "#include \"shared.h\"\n"
        "frontend/video/screen.h" "#include <stdint.h>\n#include \"frame/frame.h\"\n"
        "frontend/video/window/window.c" "#include \"frontend/shared.h\"\n#include \"../../outer.h\"\n#include \"frontend/video/screen.h\"\n"
  EXPECT "frontend/video/window/window.c:1: frontend/video/ includes frontend/shared.h, through which it reaches frontend/menu/ (frontend/shared.h:1), which does not come before it in the subfolder order of frontend/CMakeLists.txt"
         "frontend/video/window/window.c:2: frontend/video/ includes frontend/outer.h, through which it reaches frontend/menu/ (frontend/shared.h:1), which does not come before it in the subfolder order of frontend/CMakeLists.txt"
         "frontend/video/window/window.c:3: frontend/video/window/ includes frontend/video/screen.h, through which it reaches frontend/video/frame/ (frontend/video/screen.h:2), which does not come before it in the subfolder order of frontend/video/CMakeLists.txt")

check_case("a written order that misspells its lead, leaves out a subfolder, names one twice or one that is none, or ends with a comma"
  FILES ${kOrdered}
        "frontend/CMakeLists.txt" "${kLead} video, video, gone\n"
        "frontend/video/CMakeLists.txt" "# Subfolder order: window, frame\n"
        "diag/trace/ring.h" "int ring(void)@"
        "diag/crash/crash.h" "int crash(void)@"
        "diag/CMakeLists.txt" "# Logs.\n${kLead} trace, crash,\nqv_library(qv_log)\n"
  EXPECT "frontend/CMakeLists.txt:1: the subfolder order names frontend/video/ twice"
         "frontend/CMakeLists.txt:1: the subfolder order names frontend/gone/, which is no subfolder with product code"
         "frontend/CMakeLists.txt:1: the subfolder order leaves out frontend/menu/"
         "frontend/video/CMakeLists.txt:1: a subfolder order is written \"${kLead} a, b, c\""
         "diag/CMakeLists.txt:2: the subfolder order ends with a comma, not a name")

# While the order is not required, runtime/ here (two subfolders, no
# CMakeLists.txt) and frontend/ (a CMakeLists.txt without one) are not read.
set(kUnordered
  "runtime/bus/bus.h" "#include \"runtime/dma/dma.h\"\n"
  "runtime/dma/dma.h" "#include \"runtime/bus/bus.h\"\n"
  "frontend/CMakeLists.txt" "qv_library(qv_front)\n"
  "frontend/video/screen.h" "#include \"frontend/menu/menu.h\"\n"
  "frontend/menu/menu.h" "#include \"frontend/video/screen.h\"\n"
  "diag/trace/ring.h" "int ring(void)@")
check_case("a folder that writes no order is not read while orders are not required"
  FILES ${kUnordered})
check_case("once orders are required, a folder of two or more subfolders writes one"
  FILES ${kUnordered}
  DEFINES -DREQUIRE_ORDER=ON
  EXPECT "frontend/CMakeLists.txt: frontend/ has two or more subfolders and writes no subfolder order"
         "runtime/ has two or more subfolders and no CMakeLists.txt to write their order in")

# Bundle headers: runtime/bus/ defines bus_read and bus_write, runtime/dma/
# dma_run.
set(kModuleFiles
  "runtime/bus/bus.h" "int bus_read(void)@\nint bus_write(void)@"
  "runtime/bus/bus.c" "#include \"runtime/bus/bus.h\"\nint bus_read(void) { return 0@ }\nint bus_write(void) { return 0@ }\n"
  "runtime/dma/dma.h" "int dma_run(void)@"
  "runtime/dma/dma.c" "#include \"runtime/dma/dma.h\"\nint dma_run(void) { return 0@ }\n")
set(kModules ${kModuleFiles}
  "runtime/neighbours.h" "#include <stdint.h>\nint core_step(void)@\nint bus_read(void)@\nint dma_run(void)@"
  "runtime/deps.h" "#ifndef RUNTIME_DEPS_H\n#define RUNTIME_DEPS_H\n#include \"runtime/core.h\"\n#include \"runtime/bus/bus.h\"\n#include \"runtime/dma/dma.h\"\n#include \"diag/log.h\"\n#endif\n")
check_case("a header that declares what other folders define, or only includes their headers"
  FILES ${kModules}
        "runtime/include/psx_host.h" "int bus_read(void)@\nint log_line(int value)@\nint front_service(void)@"
  EXPECT "runtime/neighbours.h:3: a bundle header: 2 of the 3 functions it declares are defined in other folders (runtime/bus/, runtime/dma/), where each belongs in its own module's header"
         "runtime/deps.h:4: a bundle header: it declares nothing and includes 3 headers of other folders (diag/, runtime/bus/, runtime/dma/), where each user should include what it uses"
         "runtime/include/psx_host.h:2: a bundle header: 2 of the 3 functions it declares are defined in other folders (diag/, frontend/), where each belongs in its own module's header")

# A bundle stays one when a file of another top folder includes it too: the
# frontend includes runtime/core.h (the base tree), the launcher
# frontend/boot/boot_deps.h.
check_case("a bundle header that a file of another top folder includes as well"
  FILES ${kModuleFiles}
        "runtime/core.h" "int core_step(void)@\nint bus_read(void)@\nint dma_run(void)@"
        "frontend/boot/boot_deps.h" "int log_line(int value)@\nint core_step(void)@\nint front_service(void)@"
        "frontend/boot/boot.c" "#include \"frontend/boot/boot_deps.h\"\nint boot(void) { return log_line(core_step()) + front_service()@ }\n"
        "launcher/launcher_binds.c" "#include \"frontend/boot/boot_deps.h\"\nint binds(void) { return front_service()@ }\n"
  EXPECT "runtime/core.h:2: a bundle header: 2 of the 3 functions it declares are defined in other folders (runtime/bus/, runtime/dma/), where each belongs in its own module's header"
         "frontend/boot/boot_deps.h:1: a bundle header: 3 of the 3 functions it declares are defined in other folders (diag/, frontend/, runtime/), where each belongs in its own module's header")

# runtime/include/ holds the headers translated code compiles against, so
# what they declare is defined in runtime/'s other subfolders.
check_case("a module's own header, a header over one subfolder, the runtime's headers for translated code and an allowed bundle pass; an allowed header that is none fails"
  FILES ${kModules}
        "runtime/bus_api.h" "int bus_read(void)@\nint bus_write(void)@"
        "runtime/include/psx_memory.h" "int bus_read(void)@\nint dma_run(void)@\nint log_line(int value)@"
        "runtime/deps.h" "#include \"runtime/bus/bus.h\"\n#include \"runtime/dma/dma.h\"\n#include \"diag/log.h\"\nenum { kDepsVersion = 1 }@\n"
  DEFINES -DBUNDLE_ALLOW=runtime/neighbours.h,runtime/bus/bus.h
  EXPECT "tests/layers/layers_check.cmake: kBundleAllowed names runtime/bus/bus.h, which is no bundle header now: drop it from the list")

# The README's map: a Layout table of the base tree, one sub-folder named by
# its path, one by its name.
set(kReadme "# Tree\n\n## Layout\n\n| folder | what it holds |\n|---|---|\n| `diag/` | logs |\n| `runtime/` | the core, `bus/` its bus |\n| `frontend/` | the program |\n| `frontend/video/` | the window |\n\n## Speed\n\n| `tools/` | after the table |\n")
check_case("a README whose Layout names every folder passes"
  FILES "README.md" "${kReadme}" "runtime/bus/bus.h" "int bus_read(void)@" "frontend/video/screen.h" "int screen(void)@")

check_case("a README that leaves out a folder or names one that is gone"
  FILES "README.md" "${kReadme}" "runtime/bus/bus.h" "int bus_read(void)@" "runtime/dma/dma.h" "int dma(void)@"
        "tools/run/run.c" "int main(void) { return 0@ }\n"
  EXPECT "README.md: the Layout row `frontend/video/` names no folder"
         "README.md: the Layout rows of runtime/ do not name runtime/dma/"
         "README.md: the Layout table does not name tools/"
         "README.md: the Layout rows of tools/ do not name tools/run/")

if(failures)
  string(REPLACE ";" "\n" report "${failures}")
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "${index} cases")
