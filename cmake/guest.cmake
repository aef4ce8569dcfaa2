# Our own MIPS programs: built with Debian's mipsel cross toolchain used
# freestanding, wrapped in a PS-X EXE by psx-mkexe (or laid out as a BIOS
# ROM), translated by psx-translate and compiled into a static library of
# translated C. Generated files stay in the build tree.
#
# qv_guest_program(<name>
#     SOURCES <.c/.S files>
#     [LINKER_SCRIPT <file>]   default guest/common/psx-exe.ld
#     [NO_CRT0]                leave out guest/common/crt0.S
#     [LOAD_ADDRESS <addr>]    default 0x80010000
#     [STEM <stem>]            translation stem, default <name>
#     [GAME_TOML <file>]       [recompiler] settings of the program
#     [SHARDS <n>]             number of translated source files, default 1
#     [TRANSLATE_ARGS <args>]  further psx-translate arguments (--all-labels, ...)
#     [CFLAGS <flags>]         further cross-compiler flags
#     [WERROR]                 compile the translated C with -Werror
#     [TEST_ONLY])             compile it with QV_TEST_TRANSLATED_C_FLAGS
#
# qv_guest_rom(<name>
#     SOURCES <.c/.S files> LINKER_SCRIPT <file> PROFILE <bios profile .toml>
#     [STEM <stem>] [SHARDS <n>] [TRANSLATE_ARGS <args>] [CFLAGS <flags>] [WERROR] [TEST_ONLY])
#   The same for a 524,288-byte BIOS ROM (the linker script places the image
#   at 0xBFC00000; code copied to RAM has its run address as VMA and its ROM
#   address as LMA).
#
# qv_guest_translate(<name> IMAGE <.exe or ROM> ELF <file> STEM <stem>
#     [SHARDS <n>] [WERROR] [TEST_ONLY] [DEPENDS <files>] ARGS <psx-translate input args>)
#   Only the translation and the library, for an image built elsewhere (the
#   ARGS name the input: --exe FILE, --layout FILE, --bios-profile FILE ...).
#
# All create the static library target <name> (the translated code, C11,
# warnings of the project) and set on it the properties QV_GUEST_ELF,
# QV_GUEST_IMAGE (the .exe or the ROM), QV_GUEST_GEN_DIR and QV_GUEST_STEM.

set(QV_GUEST_CC_FLAGS
  -march=r3000 -mtune=r3000 -msoft-float -mno-abicalls -fno-pic -G0
  -ffreestanding -nostdlib -static -O2 -Wall -Wextra
  -fno-tree-loop-distribute-patterns)

# Translated code calls the runtime's inline cycle routines on every guest
# instruction; GCC's growth limits would otherwise leave them out of line in
# large functions. Nor may it take a function's later blocks, or the
# per-instruction form behind a block's fast form, for cold code that it
# keeps small by calling them out of line: the form runs at every register
# access. The runtime's escapes are C++ exceptions that unwind
# through translated frames, which therefore carry unwind tables. No debug
# information: the files are large, their lines say nothing a guest address
# does not, and the code is the same without it (one of the built-in BIOS's
# two files compiles in 52 s instead of 76 s).
set(QV_TRANSLATED_C_FLAGS
  -fexceptions -g0
  --param=max-inline-insns-single=2000 --param=large-function-growth=100000
  --param=inline-unit-growth=100000 --param=large-function-insns=1000000
  --param=large-stack-frame-growth=10000
  --param=hot-bb-frequency-fraction=100000000)

# How run-exe compiles a program it knows nothing about, which a user waits
# for on its first run: the per-instruction steps and timed loads out of line
# (compact, see psx_runtime.h) and -Og: two to four and a half times less
# compile time than -O1 with the inlining above (translation_cost_bench), for
# about a fifth less speed of the translated code (translator_bench).
set(QV_COMPACT_TRANSLATED_C_FLAGS -Og -fexceptions -DPSX_RUNTIME_COMPACT)

# Translated programs only tests run (TEST_ONLY): after the flags above, so
# the same generated code and the same inline runtime routines (those the
# source marks inline are inlined at -Og too), with the least optimisation
# that leaves them quick to run and no debug information. Four to six times
# less compile time than -O1 and over ten times less than -O2 -g (the
# built-in BIOS's lockstep copy: 37 s at -O1, 8.6 s at -Og). The product's
# own translated code (the built-in BIOS, the demo) and the forms the
# benchmarks and the lockstep test of the instruction programs compile "as
# the build does" keep the product's flags.
set(QV_TEST_TRANSLATED_C_FLAGS -Og -g0)

find_program(QV_MIPSEL_GCC mipsel-linux-gnu-gcc)
find_program(QV_MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy)
if(NOT QV_MIPSEL_GCC OR NOT QV_MIPSEL_OBJCOPY)
  message(WARNING "mipsel-linux-gnu-gcc/objcopy not found (scripts/setup-deps installs them): guest programs are not built")
endif()

# Cross-compiles and links the sources; sets <out_var> to the ELF path.
function(_qv_guest_link name out_var)
  cmake_parse_arguments(A "NO_CRT0" "LINKER_SCRIPT;LOAD_ADDRESS" "SOURCES;CFLAGS;LDFLAGS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(sources ${A_SOURCES})
  if(NOT A_NO_CRT0)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/guest/common/crt0.S)
  endif()
  set(objects)
  foreach(src IN LISTS sources)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME)
    set(obj ${dir}/obj/${base}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/obj
      COMMAND ${QV_MIPSEL_GCC} ${QV_GUEST_CC_FLAGS} ${A_CFLAGS}
              -I${CMAKE_SOURCE_DIR}/guest/common -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "Cross-compiling guest ${base}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(elf ${dir}/${name}.elf)
  set(ldflags ${A_LDFLAGS})
  if(A_LOAD_ADDRESS)
    list(APPEND ldflags -Wl,--defsym=__load_address=${A_LOAD_ADDRESS})
  endif()
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${QV_MIPSEL_GCC} ${QV_GUEST_CC_FLAGS} -Wl,--build-id=none -T ${A_LINKER_SCRIPT} ${ldflags} -o ${elf} ${objects} -lgcc
    DEPENDS ${objects} ${A_LINKER_SCRIPT}
    COMMENT "Linking guest program ${name}"
    VERBATIM)
  set(${out_var} ${elf} PARENT_SCOPE)
endfunction()

# Translates an image and compiles the result into the library <name>.
function(_qv_guest_translate name image elf stem shards werror test_only)
  cmake_parse_arguments(A "" "" "DEPENDS;ARGS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}/gen)
  set(outputs ${dir}/${stem}.h ${dir}/${stem}_dispatch.c)
  set(sources ${dir}/${stem}_dispatch.c)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    if(i LESS 10)
      set(i "0${i}")
    endif()
    list(APPEND outputs ${dir}/${stem}_full_${i}.c)
    list(APPEND sources ${dir}/${stem}_full_${i}.c)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND $<TARGET_FILE:psx-translate> ${A_ARGS} --elf ${elf} --stem ${stem} --shards ${shards} --out-dir ${dir}
    DEPENDS psx-translate ${image} ${elf} ${A_DEPENDS}
    COMMENT "Translating guest program ${name}"
    VERBATIM)
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/runtime/include ${dir})
  target_compile_options(${name} PRIVATE ${QV_WARNINGS} ${QV_TRANSLATED_C_FLAGS})
  if(werror)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
  if(test_only)
    target_compile_options(${name} PRIVATE ${QV_TEST_TRANSLATED_C_FLAGS})
  endif()
  set_target_properties(${name} PROPERTIES
    QV_GUEST_ELF ${elf} QV_GUEST_IMAGE ${image} QV_GUEST_GEN_DIR ${dir} QV_GUEST_STEM ${stem})
endfunction()

function(qv_guest_translate name)
  cmake_parse_arguments(A "WERROR;TEST_ONLY" "IMAGE;ELF;STEM;SHARDS" "DEPENDS;ARGS" ${ARGN})
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  _qv_guest_translate(${name} ${A_IMAGE} ${A_ELF} ${A_STEM} ${A_SHARDS} "${A_WERROR}" "${A_TEST_ONLY}"
                      DEPENDS ${A_DEPENDS} ARGS ${A_ARGS})
endfunction()

function(qv_guest_program name)
  if(NOT QV_MIPSEL_GCC OR NOT QV_MIPSEL_OBJCOPY)
    return()
  endif()
  cmake_parse_arguments(A "NO_CRT0;WERROR;TEST_ONLY" "LINKER_SCRIPT;LOAD_ADDRESS;STEM;GAME_TOML;SHARDS"
                        "SOURCES;TRANSLATE_ARGS;CFLAGS" ${ARGN})
  if(NOT A_LINKER_SCRIPT)
    set(A_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/guest/common/psx-exe.ld)
  endif()
  if(NOT A_STEM)
    set(A_STEM ${name})
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  set(crt)
  if(A_NO_CRT0)
    set(crt NO_CRT0)
  endif()
  _qv_guest_link(${name} elf ${crt} SOURCES ${A_SOURCES} LINKER_SCRIPT ${A_LINKER_SCRIPT}
                 LOAD_ADDRESS ${A_LOAD_ADDRESS} CFLAGS ${A_CFLAGS})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${dir}/${name}.bin ${dir}/${name}.exe
    COMMAND ${QV_MIPSEL_OBJCOPY} -O binary ${elf} ${dir}/${name}.bin
    COMMAND $<TARGET_FILE:psx-mkexe> --elf ${elf} --payload ${dir}/${name}.bin --out ${dir}/${name}.exe
    DEPENDS ${elf} psx-mkexe
    COMMENT "Writing PS-X EXE ${name}.exe"
    VERBATIM)
  set(args --exe ${dir}/${name}.exe ${A_TRANSLATE_ARGS})
  set(deps)
  if(A_GAME_TOML)
    get_filename_component(toml ${A_GAME_TOML} ABSOLUTE)
    list(APPEND args --game-toml ${toml})
    list(APPEND deps ${toml})
  endif()
  _qv_guest_translate(${name} ${dir}/${name}.exe ${elf} ${A_STEM} ${A_SHARDS} "${A_WERROR}" "${A_TEST_ONLY}"
                      DEPENDS ${deps} ARGS ${args})
endfunction()

function(qv_guest_rom name)
  if(NOT QV_MIPSEL_GCC OR NOT QV_MIPSEL_OBJCOPY)
    return()
  endif()
  cmake_parse_arguments(A "WERROR;TEST_ONLY" "LINKER_SCRIPT;PROFILE;STEM;SHARDS" "SOURCES;TRANSLATE_ARGS;CFLAGS" ${ARGN})
  if(NOT A_STEM)
    set(A_STEM ${name})
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  get_filename_component(profile ${A_PROFILE} ABSOLUTE)
  _qv_guest_link(${name} elf NO_CRT0 SOURCES ${A_SOURCES} LINKER_SCRIPT ${A_LINKER_SCRIPT} CFLAGS ${A_CFLAGS})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  # The ROM image: every load segment at its ROM address, extended with
  # zeros to 512 KiB (a larger image is refused by the translator).
  add_custom_command(
    OUTPUT ${dir}/${name}.rom
    COMMAND ${QV_MIPSEL_OBJCOPY} -O binary --gap-fill 0 ${elf} ${dir}/${name}.rom
    COMMAND truncate -s >524288 ${dir}/${name}.rom
    DEPENDS ${elf}
    COMMENT "Writing BIOS ROM ${name}.rom"
    VERBATIM)
  _qv_guest_translate(${name} ${dir}/${name}.rom ${elf} ${A_STEM} ${A_SHARDS} "${A_WERROR}" "${A_TEST_ONLY}"
                      DEPENDS ${profile}
                      ARGS --bios-profile ${profile} --rom ${dir}/${name}.rom ${A_TRANSLATE_ARGS})
endfunction()
