cmake_minimum_required(VERSION 3.25)
# Layers point down: a folder includes, links and calls only its own layer and
# the layers below. What a lower folder needs from above is a table the
# higher one registers (runtime/include/psx_host.h, psx_session.h,
# psx_dyncode_hooks.h, psx_mod_hooks.h, psx_render_pass.h; gpu/gpu_services.h).
#
#   1  platform, diag, and runtime/include (the headers translated code sees;
#      they include only each other)
#   2  runtime, devices, input, gpu, gte, config, disc
#   3  state, dyncode, mods, textures, plugins, render
#   4  frontend, launcher
#
# tools/, tests/, bench/ and guest/ may use anything and are not read.
#
# Three readings, each offence named (and, below, the concerns whose
# boundaries are checked and the README's map of the folders):
#   includes     every #include of every source, in any spelling: quoted
#                names are looked up beside the including file first, then
#                from the source tree, as the compiler does ("../frontend/x.h",
#                "x.h" beside it); angled ones from the source tree
#                (<frontend/x.h>).
#   links        the link graph the build configured (GRAPH): a library of
#                one layer linking a library of a higher one.
#   definitions  the built libraries (nm): a name a library of one layer
#                uses that no library of its layer or below defines, only a
#                library of a higher layer: a call that goes up at link time.
#
# Arguments:
#   SOURCE_DIR  the source tree
#   GRAPH       the link graph, one target a line:
#               "name|folder|static library file or empty|dependency,..."
#               (tests/layers/CMakeLists.txt writes it); without it only the
#               includes are read
#   NM          the nm program (for the definitions)
#   PENDING     optional: offences another change in flight removes (below)
#   README      optional: the README whose "Layout" table must name every
#               folder (below)

set(kLayer_platform 1)
set(kLayer_diag 1)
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

# Concerns whose boundary is strict enough to check: "folder|allowed...".
# A file below the folder includes, of the folder's own top folder, only
# what lies below the folder itself and the headers the allowed regular
# expressions match (none: nothing else of the top folder); with "!" first,
# the same holds for every layered folder, not only its own. The other
# concerns' boundaries are in each folder's CMakeLists.txt.
set(kConcerns
  "dyncode/formats|"                       # pure readers and writers: compile_overlays and the fuzz targets build them alone
  "dyncode/datashards|"
  "state/snapshot|"
  "state/netplay|"
  "frontend/code|"
  "render/opengl/shaders|"                 # GLSL texts: include nothing of the renderer
  "render/opengl/present_thread|^render/opengl/[^/]+$|^render/opengl/context/|^render/opengl/render_thread/render_thread\\.h$"
  "render/framegen/vr|!^gte/"
  "input/binds|!^diag/|^platform/"         # leaf libraries the launcher links without the console core
  "input/memcard|!^diag/|^platform/"
  "diag/telemetry|^diag/[^/]+$|^diag/trace/ring_window\\.h$"
  "frontend/video/osd|^frontend/video/pacing/host_time\\.h$|^frontend/menu/fallback_menu\\.h$")

# PENDING, when given, is a file of offences that another change in flight
# removes, one a line, word for word as this script prints them; one that no
# longer occurs fails the test, so the list cannot go stale.
set(kPending)
if(DEFINED PENDING)
  file(STRINGS "${PENDING}" kPending)
endif()

# The layer of a path relative to the source tree ("" outside the layers).
function(layer_of path out)
  if(path MATCHES "^runtime/include/")
    set(${out} 1 PARENT_SCOPE)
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
macro(offence text)
  list(APPEND offences "${text}")
endmacro()

# The file an #include names, relative to the source tree; "" when it names
# nothing in the tree (a system header, a generated one).
function(resolve_include file delimiter header out)
  set(candidates)
  if(delimiter STREQUAL "\"")
    get_filename_component(dir "${SOURCE_DIR}/${file}" DIRECTORY)
    list(APPEND candidates "${dir}/${header}")
  endif()
  list(APPEND candidates "${SOURCE_DIR}/${header}")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      get_filename_component(candidate "${candidate}" ABSOLUTE)
      file(RELATIVE_PATH relative "${SOURCE_DIR}" "${candidate}")
      if(relative MATCHES "^\\.\\./")
        set(relative "")
      endif()
      set(${out} "${relative}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# An include of header on line number of file that leaves the concern file
# lies in (kConcerns).
function(concern_check file number header)
  foreach(rule IN LISTS kConcerns)
    string(REPLACE "|" ";" fields "${rule}")
    list(POP_FRONT fields folder)
    string(FIND "${file}" "${folder}/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    string(FIND "${header}" "${folder}/" inside)
    if(inside EQUAL 0)
      return()
    endif()
    set(everywhere FALSE)
    list(LENGTH fields n)
    if(n GREATER 0)
      list(GET fields 0 first)
      if(first MATCHES "^!")
        set(everywhere TRUE)
        string(SUBSTRING "${first}" 1 -1 first)
        list(REMOVE_AT fields 0)
        list(INSERT fields 0 "${first}")
      endif()
    endif()
    string(REGEX MATCH "^[^/]+" top "${folder}")
    layer_of(${header} to)
    if(NOT everywhere AND NOT header MATCHES "^${top}/")
      return()
    endif()
    if(everywhere AND to STREQUAL "")
      return()
    endif()
    foreach(allowed IN LISTS fields)
      if(NOT allowed STREQUAL "" AND header MATCHES "${allowed}")
        return()
      endif()
    endforeach()
    set(offences ${offences} "${file}:${number}: ${folder}/ includes ${header}, outside what its concern may include"
        PARENT_SCOPE)
    return()
  endforeach()
endfunction()

# --- includes -----------------------------------------------------------------
foreach(folder IN LISTS kFolders)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file IN LISTS files)
    layer_of(${file} from)
    # One list item per line, so the line numbers count: semicolons and
    # square brackets would join or split CMake list items, so they go first.
    file(READ ${SOURCE_DIR}/${file} text)
    if(NOT text MATCHES "#[ \t]*include")
      continue()
    endif()
    string(REGEX REPLACE "[];[]" "," text "${text}")
    string(REPLACE "\n" ";" all "${text}")
    set(number 0)
    foreach(line IN LISTS all)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
        continue()
      endif()
      set(spelling "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
      resolve_include(${file} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" header)
      if(header STREQUAL "")
        continue()
      endif()
      concern_check(${file} ${number} ${header})
      layer_of(${header} to)
      if(to STREQUAL "" OR to LESS_EQUAL from)
        continue()
      endif()
      if(CMAKE_MATCH_1 STREQUAL "<")
        set(spelling "${spelling}>")
      else()
        set(spelling "${spelling}\"")
      endif()
      offence("${file}:${number}: layer ${from} includes ${spelling} (${header}) of layer ${to}")
    endforeach()
  endforeach()
endforeach()

# --- the link graph -----------------------------------------------------------
set(archives)
if(DEFINED GRAPH)
  if(NOT EXISTS "${GRAPH}")
    message(FATAL_ERROR "no link graph at ${GRAPH}: configure the build first")
  endif()
  file(STRINGS "${GRAPH}" targets)
  foreach(entry IN LISTS targets)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 folder)
    set("folder_${name}" "${folder}")
  endforeach()
  foreach(entry IN LISTS targets)
    string(REPLACE "|" ";" fields "${entry}")
    list(LENGTH fields n)
    list(GET fields 0 name)
    list(GET fields 1 folder)
    layer_of(${folder} from)
    if(from STREQUAL "")
      continue()
    endif()
    list(GET fields 2 archive)
    if(NOT archive STREQUAL "")
      list(APPEND archives "${name}")
      set("archive_${name}" "${archive}")
    endif()
    if(n LESS 4)
      continue()
    endif()
    list(GET fields 3 deps)
    string(REPLACE "," ";" deps "${deps}")
    foreach(dep IN LISTS deps)
      if(NOT DEFINED "folder_${dep}")
        continue()
      endif()
      layer_of(${folder_${dep}} to)
      if(NOT to STREQUAL "" AND to GREATER from)
        offence("${name} (${folder}, layer ${from}) links ${dep} (${folder_${dep}}, layer ${to})")
      endif()
    endforeach()
  endforeach()
endif()

# --- definitions --------------------------------------------------------------
# First where every global name of every library is defined at the lowest
# layer, then every name a library uses and leaves undefined itself.
if(archives)
  if(NOT NM)
    message(FATAL_ERROR "NM is needed to read the libraries")
  endif()
  foreach(name IN LISTS archives)
    set(archive "${archive_${name}}")
    if(NOT EXISTS "${archive}")
      message(FATAL_ERROR "${name} is not built (${archive}): build before this test")
    endif()
    execute_process(COMMAND ${NM} -A -P -g "${archive}" OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "${NM} cannot read ${archive}")
    endif()
    # "archive[member]: name type [value size]", brackets made commas.
    string(REGEX REPLACE "[];[]" "," text "${text}")
    string(REPLACE "\n" ";" "lines_${name}" "${text}")
    layer_of(${folder_${name}} layer)
    foreach(line IN LISTS "lines_${name}")
      if(NOT line MATCHES ",: ([^ ]+) ([A-TV-Za-vx-z])")
        continue()
      endif()
      set(symbol "${CMAKE_MATCH_1}")
      set("here_${name}_${symbol}" 1)
      if(NOT DEFINED "low_${symbol}" OR layer LESS "${low_${symbol}}")
        set("low_${symbol}" ${layer})
        set("owner_${symbol}" "${name}")
      endif()
    endforeach()
  endforeach()
  foreach(name IN LISTS archives)
    layer_of(${folder_${name}} layer)
    foreach(line IN LISTS "lines_${name}")
      if(NOT line MATCHES ",([^,]+),: ([^ ]+) [Uw]")
        continue()
      endif()
      set(member "${CMAKE_MATCH_1}")
      set(symbol "${CMAKE_MATCH_2}")
      if(NOT DEFINED "low_${symbol}" OR DEFINED "here_${name}_${symbol}" OR DEFINED "seen_${name}_${symbol}"
         OR NOT low_${symbol} GREATER layer)
        continue()
      endif()
      set("seen_${name}_${symbol}" 1)
      set(owner "${owner_${symbol}}")
      offence("${name} (${folder_${name}}, layer ${layer}) uses ${symbol} in ${member}, defined only by ${owner} (${folder_${owner}}, layer ${low_${symbol}})")
    endforeach()
  endforeach()
endif()

# --- the README's map -----------------------------------------------------------
# The "## Layout" table names every folder of the tree: each top folder in a
# row of its own or in another row ("`docs/`" in the assets row), each folder
# below a product folder or tools/ in the rows of its top folder, by its name
# ("`context/`") or its path ("`render/opengl/context/`"); and a row's first
# cell is a folder that exists. Folders without files of their own (a folder
# of subfolders only) and the build tree are not asked for.
if(DEFINED README)
  file(READ "${README}" text)
  string(REGEX REPLACE "[];[]" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_layout FALSE)
  set(layout "")
  set(row_tops)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      set(in_layout FALSE)
      if(line MATCHES "^## Layout")
        set(in_layout TRUE)
      endif()
      continue()
    endif()
    if(NOT in_layout OR NOT line MATCHES "^\\| `([^`]+)/` \\|")
      continue()
    endif()
    set(first "${CMAKE_MATCH_1}")
    string(APPEND layout "${line}\n")
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${first}")
      offence("README.md: the Layout row `${first}/` names no folder")
    endif()
    string(REGEX MATCH "^[^/]+" top "${first}")
    string(APPEND "rows_${top}" "${line}\n")
  endforeach()
  file(GLOB tops RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
  list(SORT tops)
  foreach(top IN LISTS tops)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${top}" OR top MATCHES "^(\\.|build)")
      continue()
    endif()
    string(FIND "${layout}" "`${top}/`" at)
    if(at LESS 0)
      offence("README.md: the Layout table does not name ${top}/")
    endif()
    if(NOT top IN_LIST kFolders AND NOT top STREQUAL "tools")
      continue()
    endif()
    file(GLOB_RECURSE below LIST_DIRECTORIES TRUE RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${top}/*")
    list(SORT below)
    foreach(folder IN LISTS below)
      if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
        continue()
      endif()
      file(GLOB own LIST_DIRECTORIES FALSE "${SOURCE_DIR}/${folder}/*")
      if(NOT own)
        continue()
      endif()
      get_filename_component(name "${folder}" NAME)
      string(FIND "${rows_${top}}" "`${name}/`" by_name)
      string(FIND "${rows_${top}}" "`${folder}/`" by_path)
      if(by_name LESS 0 AND by_path LESS 0)
        offence("README.md: the Layout rows of ${top}/ do not name ${folder}/")
      endif()
    endforeach()
  endforeach()
endif()

# --- verdict ------------------------------------------------------------------
set(reported)
set(pending_seen)
foreach(text IN LISTS offences)
  if(text IN_LIST kPending)
    list(APPEND pending_seen "${text}")
  else()
    list(APPEND reported "${text}")
  endif()
endforeach()
foreach(text IN LISTS kPending)
  if(NOT text IN_LIST pending_seen)
    list(APPEND reported "pending offence no longer made, drop it from the list: ${text}")
  endif()
endforeach()

# One offence a line (message() without a type does not wrap it).
if(reported)
  foreach(text IN LISTS reported)
    message("${text}")
  endforeach()
  list(LENGTH reported n)
  message(FATAL_ERROR "${n} include(s), link(s) or use(s) point up a layer, or folder(s) the README's map leaves out")
endif()
message(STATUS "every include, link and use points down or across")
if(DEFINED README)
  message(STATUS "the README's Layout names every folder")
endif()
