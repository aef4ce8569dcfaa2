cmake_minimum_required(VERSION 3.25)
# Layers point down: a folder includes headers of its own layer or of the
# layers below, never of a layer above. What a lower folder needs from above
# is a table the higher one registers (runtime/include/psx_host.h,
# runtime/include/psx_session.h, gpu/gpu_services.h).
#
#   1  platform, diag, and runtime/include (the headers translated code sees;
#      they include only each other)
#   2  runtime, devices, input, gpu, gte, config, disc
#   3  state, dyncode, mods, textures, plugins, render
#   4  frontend, launcher
#
# tools/, tests/, bench/ and guest/ may include anything and are not read.
# Every offending #include line is named; the test fails when there is one.
#
# Arguments: SOURCE_DIR  the source tree.

set(kLayer_platform 1)
set(kLayer_diag 1)
set(kLayer_runtime/include 1)
foreach(folder runtime devices input gpu gte config disc)
  set(kLayer_${folder} 2)
endforeach()
foreach(folder state dyncode mods textures plugins render)
  set(kLayer_${folder} 3)
endforeach()
foreach(folder frontend launcher)
  set(kLayer_${folder} 4)
endforeach()
set(kFolders platform diag runtime devices input gpu gte config disc state dyncode mods textures plugins
    render frontend launcher)

# Includes that another change in flight removes. Each is "file -> header";
# one that no longer occurs fails the test, so the list cannot go stale.
set(kPending)

# The layer of a path relative to the source tree ("" outside the layers).
function(layer_of path out)
  if(path MATCHES "^runtime/include/")
    set(${out} ${kLayer_runtime/include} PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(DEFINED kLayer_${top})
    set(${out} ${kLayer_${top}} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(offences)
set(pending_seen)
foreach(folder IN LISTS kFolders)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file IN LISTS files)
    layer_of(${file} from)
    # One list item per line, so the line numbers count: semicolons and
    # square brackets would join or split CMake list items, so they go first.
    file(READ ${SOURCE_DIR}/${file} text)
    string(REGEX REPLACE "[];[]" "," text "${text}")
    string(REPLACE "\n" ";" all "${text}")
    set(number 0)
    foreach(line IN LISTS all)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      layer_of(${header} to)
      if(to STREQUAL "" OR to LESS_EQUAL from)
        continue()
      endif()
      if("${file} -> ${header}" IN_LIST kPending)
        list(APPEND pending_seen "${file} -> ${header}")
        continue()
      endif()
      list(APPEND offences "${file}:${number}: layer ${from} includes \"${header}\" of layer ${to}")
    endforeach()
  endforeach()
endforeach()

foreach(entry IN LISTS kPending)
  if(NOT entry IN_LIST pending_seen)
    list(APPEND offences "pending include no longer made, drop it from the list: ${entry}")
  endif()
endforeach()

if(offences)
  list(LENGTH offences n)
  string(REPLACE ";" "\n" report "${offences}")
  message(FATAL_ERROR "${n} include(s) point up a layer:\n${report}")
endif()
message(STATUS "every include points down or across")
