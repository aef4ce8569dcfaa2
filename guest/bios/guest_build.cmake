# guest/bios/guest_build.cmake — building MIPS guest code with Debian's
# mipsel-linux-gnu cross toolchain, for the built-in BIOS and the guest test
# programs.
#
#   qv_guest_compile(<out_var> <name> SOURCES <.c/.S...> [INCLUDES <dirs...>]
#                    [CFLAGS <flags...>] [OBJECT_DEPENDS <files...>])
#     compiles every source; <out_var> receives the object files.
#
#   qv_guest_part(<name> PREFIX <.prefix> SOURCES ... [EXPORTS <symbols...>]
#                 [INCLUDES/CFLAGS ...])
#     compiles and partially links the sources into one relocatable object
#     whose symbols are local except EXPORTS and whose sections are renamed
#     <prefix>.text, <prefix>.data, ... so several such pieces can be placed
#     by one linker script without their helpers clashing. Sets <name>_PART.
#
#   qv_guest_link(<name> LINKER_SCRIPT <file> OUTPUT_DIR <dir>
#                 [SOURCES ... INCLUDES ... CFLAGS ...] [OBJECTS <files...>]
#                 [LDFLAGS <flags...>] [BINARY <file> [OBJCOPY_FLAGS <flags...>]])
#     links <OUTPUT_DIR>/<name>.elf and, with BINARY, extracts the flat image
#     with objcopy -O binary (load addresses). Sets <name>_ELF and <name>_BIN.
#
# Nothing here is a CMake target; the caller hangs the outputs on one.
include_guard(DIRECTORY)

find_program(QV_MIPS_CC mipsel-linux-gnu-gcc)
find_program(QV_MIPS_LD mipsel-linux-gnu-ld)
find_program(QV_MIPS_OBJCOPY mipsel-linux-gnu-objcopy)
find_program(QV_MIPS_NM mipsel-linux-gnu-nm)
if(QV_MIPS_CC AND QV_MIPS_LD AND QV_MIPS_OBJCOPY AND QV_MIPS_NM)
  set(QV_GUEST_TOOLCHAIN_FOUND TRUE)
else()
  set(QV_GUEST_TOOLCHAIN_FOUND FALSE)
  message(WARNING "guest: the mipsel-linux-gnu toolchain is missing (gcc-mipsel-linux-gnu, "
                  "binutils-mipsel-linux-gnu); the built-in BIOS and guest programs are not built")
endif()

# The project's guest flags, plus what keeps freestanding R3000A code honest:
# no division-by-zero traps (BREAK stops the machine), no jump tables (every
# computed jump is a plain JR of a known register), no loops turned into
# library calls, and one section per function for --gc-sections. The page
# size parameter keeps GCC from warning about stores to low fixed addresses
# (the kernel variables at 0x100).
set(QV_GUEST_CFLAGS
  -march=r3000 -mtune=r3000 -msoft-float -mno-abicalls -fno-pic -G0
  -ffreestanding -nostdlib -static
  -mno-check-zero-division -fno-jump-tables -fno-tree-loop-distribute-patterns
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-common
  -ffunction-sections -fdata-sections
  -std=gnu11 -Wall -Wextra --param=min-pagesize=0
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
set(QV_GUEST_LDFLAGS -EL -nostdlib -static --build-id=none --no-warn-rwx-segments)
# Sections of no use in an image, dropped from partial links.
set(QV_GUEST_DROP_SECTIONS
  -R .reginfo -R .MIPS.abiflags -R .pdr -R .comment -R .gnu.attributes -R .note.GNU-stack)

# The variables above belong to each directory that includes this file, the
# functions below to the whole project: CMake commands are global, and
# defining one again keeps the previous definition as _<name>, so a second
# qv_guest_link would overwrite cmake/guest.cmake's own _qv_guest_link and
# break every later qv_guest_program. They are defined once.
if(COMMAND qv_guest_link)
  return()
endif()

function(qv_guest_compile out_var name)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES;CFLAGS;OBJECT_DEPENDS" ${ARGN})
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.objs)
  set(incflags)
  foreach(inc IN LISTS A_INCLUDES)
    list(APPEND incflags -I${inc})
  endforeach()
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
  endif()
  set(objs)
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${abs})
    string(REPLACE "../" "up/" rel ${rel})
    set(obj ${objdir}/${rel}.o)
    get_filename_component(objparent ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${objparent})
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${launcher} ${QV_MIPS_CC} ${QV_GUEST_CFLAGS} ${A_CFLAGS} ${incflags}
              -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs} ${A_OBJECT_DEPENDS}
      DEPFILE ${obj}.d
      COMMENT "Guest compile ${name}: ${rel}"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()
  set(${out_var} ${objs} PARENT_SCOPE)
endfunction()

function(qv_guest_part name)
  cmake_parse_arguments(A "" "PREFIX" "SOURCES;EXPORTS;INCLUDES;CFLAGS;OBJECT_DEPENDS" ${ARGN})
  set(visibility --wildcard --localize-symbol=*)
  if(A_EXPORTS)
    set(visibility)
    foreach(sym IN LISTS A_EXPORTS)
      list(APPEND visibility --keep-global-symbol=${sym})
    endforeach()
  endif()
  qv_guest_compile(objs ${name} SOURCES ${A_SOURCES} INCLUDES ${A_INCLUDES} CFLAGS ${A_CFLAGS}
                   OBJECT_DEPENDS ${A_OBJECT_DEPENDS})
  set(raw ${CMAKE_CURRENT_BINARY_DIR}/${name}.raw.o)
  set(part ${CMAKE_CURRENT_BINARY_DIR}/${name}.part.o)
  add_custom_command(
    OUTPUT ${part}
    COMMAND ${QV_MIPS_LD} -EL -r -o ${raw} ${objs}
    COMMAND ${QV_MIPS_OBJCOPY} ${QV_GUEST_DROP_SECTIONS} --prefix-alloc-sections=${A_PREFIX}
            ${visibility} ${raw} ${part}
    DEPENDS ${objs}
    COMMENT "Guest piece ${name}"
    VERBATIM)
  set(${name}_PART ${part} PARENT_SCOPE)
endfunction()

function(qv_guest_link name)
  cmake_parse_arguments(A "" "LINKER_SCRIPT;OUTPUT_DIR;BINARY"
    "SOURCES;OBJECTS;INCLUDES;CFLAGS;LDFLAGS;OBJECT_DEPENDS;OBJCOPY_FLAGS" ${ARGN})
  set(objs ${A_OBJECTS})
  if(A_SOURCES)
    qv_guest_compile(compiled ${name} SOURCES ${A_SOURCES} INCLUDES ${A_INCLUDES}
                     CFLAGS ${A_CFLAGS} OBJECT_DEPENDS ${A_OBJECT_DEPENDS})
    list(APPEND objs ${compiled})
  endif()
  get_filename_component(script ${A_LINKER_SCRIPT} ABSOLUTE)
  set(elf ${A_OUTPUT_DIR}/${name}.elf)
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
    COMMAND ${QV_MIPS_LD} ${QV_GUEST_LDFLAGS} ${A_LDFLAGS} -T ${script}
            -Map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map -o ${elf} ${objs}
    DEPENDS ${objs} ${script}
    COMMENT "Guest link ${name}.elf"
    VERBATIM)
  set(${name}_ELF ${elf} PARENT_SCOPE)
  if(A_BINARY)
    add_custom_command(
      OUTPUT ${A_BINARY}
      COMMAND ${QV_MIPS_OBJCOPY} -O binary ${A_OBJCOPY_FLAGS} ${elf} ${A_BINARY}
      DEPENDS ${elf}
      COMMENT "Guest image ${A_BINARY}"
      VERBATIM)
    set(${name}_BIN ${A_BINARY} PARENT_SCOPE)
  endif()
endfunction()
