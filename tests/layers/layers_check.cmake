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
# Five readings, each offence named (and, below, the concerns whose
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
#   subfolder order
#                inside a folder, includes between its subfolders follow the
#                order its CMakeLists.txt writes (below).
#   bundle headers
#                a header that gathers other folders' declarations or
#                headers for the files of its own top folder (below).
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
#   CTAGS       Universal Ctags (scripts/setup-deps installs it), which reads
#               the declarations and definitions for the bundle headers
#   REQUIRE_ORDER, BUNDLE_ALLOW
#               optional: replace kRequireOrder and kBundleAllowed (headers
#               separated by commas); the checker's own cases use them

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
  "render/opengl/present_thread|^render/opengl/[^/]+$|^render/opengl/objects/"
  "render/framegen/vr|!^gte/"
  "input/binds|!^diag/|^platform/"         # leaf libraries the launcher links without the console core
  "input/memcard|!^diag/|^platform/"
  "diag/telemetry|^diag/[^/]+$|^diag/trace/ring_window\\.h$|^diag/trace/seq_ring\\.h$"
  "frontend/video/osd|^frontend/video/pacing/host_time\\.h$|^frontend/menu/fallback_menu\\.h$|^frontend/audio/host_volume\\.h$")

# PENDING, when given, is a file of offences that another change in flight
# removes, one a line, word for word as this script prints them; one that no
# longer occurs fails the test, so the list cannot go stale.
set(kPending)
if(DEFINED PENDING)
  file(STRINGS "${PENDING}" kPending)
endif()

# --- the subfolder order, as a folder writes it --------------------------------
# A folder of the layered tree (a top folder, or one below it such as
# render/opengl/) writes the order of its subfolders, lowest first, in one
# comment near the top of its CMakeLists.txt:
#
#   # Subfolder order (a subfolder includes only those before it): context,
#   #   shaders, prims, batches
#
# The names are the folder's own subfolders, separated by commas; a list that
# ends with a comma goes on in the next comment line. A file of a subfolder
# includes, of the folder's other subfolders, only those written before its
# own. An include is judged by the innermost folder that holds the two files
# in two different subfolders, so inside a subfolder its own CMakeLists.txt's
# order holds, when it writes one. An order names every subfolder that holds
# product code, each once, and nothing else.
#
# The files directly in the folder (its surface) may include any of its
# subfolders, and each of them sits in the order just after the last
# subfolder it reaches: those it includes, itself or through other files
# directly in the folder. A subfolder includes such a file only when all it
# reaches is that subfolder or comes before it, so no include reaches a later
# subfolder by way of the surface.
#
# kRequireOrder: ON for the tree, so every folder of two or more subfolders
# that hold product code writes an order (and has a CMakeLists.txt to write it
# in); the check's own cases turn it OFF to show that a folder writing none is
# then not read.
set(kRequireOrder ON)
if(DEFINED REQUIRE_ORDER)
  set(kRequireOrder ${REQUIRE_ORDER})
endif()
set(kOrderLead "# Subfolder order (a subfolder includes only those before it):")

# --- bundle headers -------------------------------------------------------------
# A header that gathers what other folders define hides who calls whom: its
# users reach those folders without an include that says so (and, at a
# folder's surface, past the subfolder order). Who includes it does not
# matter: a product header is a bundle when
#   - more than half of the functions it declares whose definition the tree
#     holds are defined only outside the header's own folder, in two or more
#     other folders; or
#   - it declares nothing itself (no function, type, variable or macro but
#     its guard) and includes three or more headers of other folders.
# A folder here is the directory itself, not what lies below it, except for
# runtime/include/: translated code compiles against those headers alone, so
# what they declare is defined below runtime/ (beside them) and only a
# definition outside runtime/ is elsewhere. Universal Ctags reads the
# declarations (prototypes at file or namespace scope) and the definitions
# (functions of .c, .cpp and .inc files at file or namespace scope); a name
# defined in several folders is defined beside the header when one of them is
# the header's own.
#
# kBundleAllowed: the faces the tree keeps. The renderer's face for the
# frontend and the mod API's pad road as plugins see it declare only what
# their callers outside the folder use, in one block per defining subfolder;
# any other header declares what its own module defines, and every user
# includes what it uses. One that is no bundle any more (or is
# gone) fails the check until it leaves the list.
set(kBundleAllowed
  render/opengl/gpu_gl_renderer.h          # the renderer's face for the frontend: keeps what callers outside use
  input/mod_input_api.h)                   # the mod API's pad road as plugins see it: setters of input/pad/, gamepad/ and mouse/
if(DEFINED BUNDLE_ALLOW)
  string(REPLACE "," ";" kBundleAllowed "${BUNDLE_ALLOW}")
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

# --- the product's files and folders ---------------------------------------------
set(product_files)
foreach(folder IN LISTS kFolders)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.inc)
  list(APPEND product_files ${files})
endforeach()
# subfolders_<folder>: the folders one level below it that hold product code
# (in their own files or deeper down).
set(code_dirs)
foreach(file IN LISTS product_files)
  get_filename_component(dir "${file}" DIRECTORY)
  list(APPEND code_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES code_dirs)
set(parents)
foreach(dir IN LISTS code_dirs)
  string(REPLACE "/" ";" parts "${dir}")
  set(parent "")
  foreach(part IN LISTS parts)
    if(NOT parent STREQUAL "")
      list(APPEND "subfolders_${parent}" "${part}")
      list(APPEND parents "${parent}")
      set(parent "${parent}/${part}")
    else()
      set(parent "${part}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES parents)
foreach(parent IN LISTS parents)
  list(REMOVE_DUPLICATES "subfolders_${parent}")
  list(SORT "subfolders_${parent}")
endforeach()

# --- the written orders -------------------------------------------------------
# order_<folder>: the order folder/CMakeLists.txt writes.
function(read_order cmakelists)
  get_filename_component(dir "${cmakelists}" DIRECTORY)
  file(READ "${SOURCE_DIR}/${cmakelists}" text)
  string(REGEX REPLACE "[];[]" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(found)
  set(number 0)
  set(at "")
  set(names "")
  set(open FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(open)
      if(line MATCHES "^#(.*)$")
        string(APPEND names " ${CMAKE_MATCH_1}")
        if(NOT names MATCHES ",[ \t]*$")
          set(open FALSE)
        endif()
      else()
        list(APPEND found "${cmakelists}:${at}: the subfolder order ends with a comma, not a name")
        set(open FALSE)
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^#[ \t]*[Ss]ubfolder order")
      continue()
    endif()
    string(FIND "${line}" "${kOrderLead}" lead)
    if(NOT lead EQUAL 0)
      list(APPEND found "${cmakelists}:${number}: a subfolder order is written \"${kOrderLead} a, b, c\"")
      continue()
    endif()
    if(NOT at STREQUAL "")
      list(APPEND found "${cmakelists}:${number}: a second subfolder order (the first is on line ${at})")
      continue()
    endif()
    set(at ${number})
    string(LENGTH "${kOrderLead}" n)
    string(SUBSTRING "${line}" ${n} -1 names)
    if(names MATCHES ",[ \t]*$")
      set(open TRUE)
    endif()
  endforeach()
  if(open)
    list(APPEND found "${cmakelists}:${at}: the subfolder order ends with a comma, not a name")
  endif()
  if(NOT at STREQUAL "")
    string(REPLACE "," ";" names "${names}")
    set(order)
    foreach(name IN LISTS names)
      string(STRIP "${name}" name)
      if(name STREQUAL "")
        continue()
      elseif(name IN_LIST order)
        list(APPEND found "${cmakelists}:${at}: the subfolder order names ${dir}/${name}/ twice")
      elseif(NOT name IN_LIST "subfolders_${dir}")
        list(APPEND found "${cmakelists}:${at}: the subfolder order names ${dir}/${name}/, which is no subfolder with product code")
      else()
        list(APPEND order "${name}")
      endif()
    endforeach()
    foreach(name IN LISTS "subfolders_${dir}")
      if(NOT name IN_LIST order)
        list(APPEND found "${cmakelists}:${at}: the subfolder order leaves out ${dir}/${name}/")
      endif()
    endforeach()
    set("order_${dir}" "${order}" PARENT_SCOPE)
  else()
    list(LENGTH "subfolders_${dir}" n)
    if(kRequireOrder AND n GREATER 1)
      list(APPEND found "${cmakelists}: ${dir}/ has two or more subfolders and writes no subfolder order")
    endif()
  endif()
  set(offences ${offences} ${found} PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS kFolders)
  file(GLOB_RECURSE lists RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/CMakeLists.txt)
  foreach(cmakelists IN LISTS lists)
    read_order("${cmakelists}")
  endforeach()
endforeach()
if(kRequireOrder)
  foreach(parent IN LISTS parents)
    list(LENGTH "subfolders_${parent}" n)
    if(n GREATER 1 AND NOT EXISTS "${SOURCE_DIR}/${parent}/CMakeLists.txt")
      offence("${parent}/ has two or more subfolders and no CMakeLists.txt to write their order in")
    endif()
  endforeach()
endif()

# An include on line number of file (in folder dir) of header against the
# order of the innermost folder that holds both in two different subfolders.
function(order_check file number dir header)
  get_filename_component(to "${header}" DIRECTORY)
  string(REPLACE "/" ";" from_parts "${dir}")
  string(REPLACE "/" ";" to_parts "${to}")
  list(LENGTH from_parts from_n)
  list(LENGTH to_parts to_n)
  set(folder "")
  set(k 0)
  while(k LESS from_n AND k LESS to_n)
    list(GET from_parts ${k} a)
    list(GET to_parts ${k} b)
    if(NOT a STREQUAL b)
      break()
    endif()
    if(k EQUAL 0)
      set(folder "${a}")
    else()
      string(APPEND folder "/${a}")
    endif()
    math(EXPR k "${k} + 1")
  endwhile()
  if(folder STREQUAL "" OR NOT DEFINED "order_${folder}")
    return()
  endif()
  # A file of the folder's surface including a subfolder: what it reaches.
  if(k EQUAL from_n)
    list(GET to_parts ${k} to_sub)
    set("down_${file}" ${down_${file}} "${to_sub}|${number}" PARENT_SCOPE)
    return()
  endif()
  list(GET from_parts ${k} from_sub)
  # A subfolder including a file of the surface: judged once all is read.
  if(k EQUAL to_n)
    set(through ${through} "${file}|${number}|${folder}|${from_sub}|${header}" PARENT_SCOPE)
    return()
  endif()
  list(GET to_parts ${k} to_sub)
  list(FIND "order_${folder}" "${from_sub}" from_at)
  list(FIND "order_${folder}" "${to_sub}" to_at)
  if(from_at LESS 0 OR to_at LESS from_at)
    return()
  endif()
  set(offences ${offences} "${file}:${number}: ${folder}/${from_sub}/ includes ${header} of ${folder}/${to_sub}/, which does not come before it in the subfolder order of ${folder}/CMakeLists.txt"
      PARENT_SCOPE)
endfunction()

# --- includes -----------------------------------------------------------------
# Beside the layers and the order, what the order's surface and the bundle
# headers need: through the includes of a folder's surface from its
# subfolders, "file|line|folder|subfolder|header"; down_<f> the subfolders a
# surface file f includes, "subfolder|line"; peers_<f> the files of its own
# folder f includes; away_<h> the lines on which header h includes a header
# of another folder and away_dirs_<h> those folders.
set(through)
foreach(file IN LISTS product_files)
  layer_of(${file} from)
  string(REGEX MATCH "^[^/]+" file_top "${file}")
  get_filename_component(file_dir "${file}" DIRECTORY)
  set(file_is_header FALSE)
  if(file MATCHES "\\.(h|hpp)$")
    set(file_is_header TRUE)
  endif()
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
    set(delimiter "${CMAKE_MATCH_1}")
    set(spelling "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    resolve_include(${file} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" header)
    if(header STREQUAL "")
      continue()
    endif()
    concern_check(${file} ${number} ${header})
    get_filename_component(header_dir "${header}" DIRECTORY)
    if(header_dir STREQUAL file_dir)
      list(APPEND "peers_${file}" "${header}")
    else()
      string(FIND "${header}" "${file_top}/" inside)
      if(inside EQUAL 0)
        order_check(${file} ${number} "${file_dir}" ${header})
      endif()
      if(file_is_header)
        list(APPEND "away_${file}" ${number})
        list(APPEND "away_dirs_${file}" "${header_dir}")
      endif()
    endif()
    layer_of(${header} to)
    if(to STREQUAL "" OR to LESS_EQUAL from)
      continue()
    endif()
    if(delimiter STREQUAL "<")
      set(spelling "${spelling}>")
    else()
      set(spelling "${spelling}\"")
    endif()
    offence("${file}:${number}: layer ${from} includes ${spelling} (${header}) of layer ${to}")
  endforeach()
endforeach()

# A file of a folder's surface reaches the subfolders it includes and those
# the surface files it includes reach; reach_<f> holds "subfolder|file:line"
# for each, the line being where the surface enters the subfolder.
foreach(entry IN LISTS through)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  list(GET fields 1 number)
  list(GET fields 2 folder)
  list(GET fields 3 from_sub)
  list(GET fields 4 header)
  if(NOT DEFINED "reach_${header}")
    set(reach)
    set(seen "${header}")
    set(pending "${header}")
    while(pending)
      list(POP_FRONT pending peer)
      foreach(down IN LISTS "down_${peer}")
        string(REPLACE "|" ";" down "${down}")
        list(GET down 0 sub)
        list(GET down 1 line)
        list(APPEND reach "${sub}|${peer}:${line}")
      endforeach()
      foreach(next IN LISTS "peers_${peer}")
        if(NOT next IN_LIST seen)
          list(APPEND seen "${next}")
          list(APPEND pending "${next}")
        endif()
      endforeach()
    endwhile()
    set("reach_${header}" "${reach}")
  endif()
  list(FIND "order_${folder}" "${from_sub}" from_at)
  if(from_at LESS 0)
    continue()
  endif()
  set(named)
  foreach(item IN LISTS "reach_${header}")
    string(REPLACE "|" ";" item "${item}")
    list(GET item 0 sub)
    list(GET item 1 where)
    list(FIND "order_${folder}" "${sub}" to_at)
    if(to_at GREATER from_at AND NOT sub IN_LIST named)
      list(APPEND named "${sub}")
      offence("${file}:${number}: ${folder}/${from_sub}/ includes ${header}, through which it reaches ${folder}/${sub}/ (${where}), which does not come before it in the subfolder order of ${folder}/CMakeLists.txt")
    endif()
  endforeach()
endforeach()

# --- bundle headers -------------------------------------------------------------
if(NOT CTAGS)
  message(FATAL_ERROR "CTAGS is needed to read the declarations: Universal Ctags, which scripts/setup-deps installs")
endif()
execute_process(COMMAND ${CTAGS} --version OUTPUT_VARIABLE version RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR NOT version MATCHES "Universal Ctags")
  message(FATAL_ERROR "${CTAGS} is not Universal Ctags, which the declarations are read with")
endif()
set(headers)
set(sources)
foreach(file IN LISTS product_files)
  if(file MATCHES "\\.(h|hpp)$")
    list(APPEND headers "${file}")
  else()
    list(APPEND sources "${file}")
  endif()
endforeach()
# "name|line|kind|scope kind|scope|file", one tag a line.
function(read_tags out kinds)
  set(text "")
  if(ARGN)
    execute_process(COMMAND ${CTAGS} --language-force=C++ --kinds-C++=${kinds} --extras=-q -x
                            "--_xformat=%N|%n|%K|%{scopeKind}|%s|%F" ${ARGN}
                    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE err)
    if(failed)
      message(FATAL_ERROR "${CTAGS} cannot read the sources: ${err}")
    endif()
  endif()
  string(REGEX REPLACE "[];[]" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# defined_<name>: the folders that define the function name.
read_tags(tags f ${sources})
foreach(tag IN LISTS tags)
  if(tag MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\|[0-9]+\\|function\\|(namespace)?\\|([^|]*)\\|(.+)$")
    set(name "${CMAKE_MATCH_1}")
    get_filename_component(dir "${CMAKE_MATCH_4}" DIRECTORY)
    if(NOT CMAKE_MATCH_3 MATCHES "__anon")
      list(APPEND "defined_${name}" "${dir}")
    endif()
  endif()
endforeach()
# own_<h>: h declares or defines something beside its guard; declared_<h>
# the functions it declares, "name|line".
read_tags(tags +px ${headers})
foreach(tag IN LISTS tags)
  if(NOT tag MATCHES "^([^|]+)\\|([0-9]+)\\|([a-z]+)\\|([a-z]*)\\|([^|]*)\\|(.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  set(kind "${CMAKE_MATCH_3}")
  set(scope_kind "${CMAKE_MATCH_4}")
  set(scope "${CMAKE_MATCH_5}")
  set(header "${CMAKE_MATCH_6}")
  if(kind STREQUAL "namespace" OR (kind STREQUAL "macro" AND name MATCHES "_H(PP)?_?$"))
    continue()
  endif()
  set("own_${header}" 1)
  if(kind STREQUAL "prototype" AND (scope_kind STREQUAL "" OR scope_kind STREQUAL "namespace")
     AND NOT scope MATCHES "__anon" AND name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    list(APPEND "declared_${header}" "${name}|${number}")
  endif()
endforeach()

set(bundles)
foreach(header IN LISTS headers)
  get_filename_component(dir "${header}" DIRECTORY)
  set(home "")
  if(header MATCHES "^runtime/include/")
    set(home "runtime")
  endif()
  set(known 0)
  set(away 0)
  set(first "")
  set(away_dirs)
  set(names)
  foreach(entry IN LISTS "declared_${header}")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 number)
    if(name IN_LIST names OR NOT DEFINED "defined_${name}")
      continue()
    endif()
    list(APPEND names "${name}")
    math(EXPR known "${known} + 1")
    if(dir IN_LIST "defined_${name}")
      continue()
    endif()
    set(beside FALSE)
    foreach(there IN LISTS "defined_${name}")
      if(NOT home STREQUAL "" AND (there STREQUAL home OR there MATCHES "^${home}/"))
        set(beside TRUE)
      endif()
    endforeach()
    if(beside)
      continue()
    endif()
    math(EXPR away "${away} + 1")
    list(GET "defined_${name}" 0 there)
    list(APPEND away_dirs "${there}/")
    if(first STREQUAL "" OR number LESS first)
      set(first ${number})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES away_dirs)
  list(LENGTH away_dirs n)
  math(EXPR half "${away} * 2")
  if(n GREATER 1 AND half GREATER known)
    list(SORT away_dirs)
    list(JOIN away_dirs ", " away_dirs)
    list(APPEND bundles "${header}")
    set("bundle_${header}" "${header}:${first}: a bundle header: ${away} of the ${known} functions it declares are defined in other folders (${away_dirs}), where each belongs in its own module's header")
    continue()
  endif()
  list(LENGTH "away_${header}" n)
  if(NOT DEFINED "own_${header}" AND n GREATER 2)
    list(GET "away_${header}" 0 first)
    set(away_dirs ${away_dirs_${header}})
    list(REMOVE_DUPLICATES away_dirs)
    list(SORT away_dirs)
    list(TRANSFORM away_dirs APPEND "/")
    list(JOIN away_dirs ", " away_dirs)
    list(APPEND bundles "${header}")
    set("bundle_${header}" "${header}:${first}: a bundle header: it declares nothing and includes ${n} headers of other folders (${away_dirs}), where each user should include what it uses")
  endif()
endforeach()
foreach(header IN LISTS bundles)
  if(NOT header IN_LIST kBundleAllowed)
    offence("${bundle_${header}}")
  endif()
endforeach()
foreach(header IN LISTS kBundleAllowed)
  if(NOT header IN_LIST bundles)
    offence("tests/layers/layers_check.cmake: kBundleAllowed names ${header}, which is no bundle header now: drop it from the list")
  endif()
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
  message(FATAL_ERROR "${n} include(s), link(s) or use(s) point up a layer or against a subfolder order, header(s) bundle what others define, or folder(s) the README's map leaves out")
endif()
message(STATUS "every include, link and use points down or across, and along each written subfolder order; no bundle header but the allowed ones")
if(DEFINED README)
  message(STATUS "the README's Layout names every folder")
endif()
