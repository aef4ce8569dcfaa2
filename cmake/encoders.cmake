# Content encoded at build time by our own encoders (tools/encoders): movie
# frames into MDEC streams, sounds into SPU ADPCM blocks, music into
# XA-ADPCM sector bodies. Each function creates the target <name>, built by
# default, and sets on it QV_ENCODED_FILES (the files it writes). Relative
# inputs are taken from the current source folder, relative outputs go to
# the current build folder; inputs made at build time name their producers
# with DEPENDS.
#
# qv_mdec_movie(<name>
#     [OUT <file>]                  the movie file (tools/encoders/mdec_movie.h)
#     [SECTORS <file.XA>]           the same as 2,336-byte Form 1 sector bodies
#     [XA_FILE <n>] [XA_CHANNEL <n>]  their subheader's file and channel (1, 0)
#     FRAMES <png files...> | RAW <file> SIZE <W>x<H>
#     [QSCALE <1..63>]              quantiser scale (default 4)
#     [DEPENDS <files/targets>])
#
# qv_spu_adpcm(<name>
#     INPUT <file>                  mono 16-bit PCM: .wav, or raw little-endian
#     OUT <file>                    ADPCM blocks for SPU RAM
#     [LOOP_START <sample>]         repeat from there (a multiple of 28) to the end
#     [DEPENDS <files/targets>])
#
# qv_xa_audio(<name>
#     INPUTS <files...>             one per channel, channel 0 first
#     OUT <file.XA>                 the interleaved Form 2 sector bodies
#     [RATE 37800|18900] [STEREO] [FILE <n>] [STRIDE <n>]
#     [DEPENDS <files/targets>])

function(_qv_encode name tool outputs inputs args depends)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${tool} ${args}
    DEPENDS ${tool} ${inputs} ${depends}
    COMMENT "Encoding ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set_target_properties(${name} PROPERTIES QV_ENCODED_FILES "${outputs}")
endfunction()

function(_qv_encode_output var path)
  get_filename_component(p ${path} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(${var} ${p} PARENT_SCOPE)
endfunction()

# In the calling function: appends "<flag> <value>" to args for each
# KEY:<flag> given whose A_KEY argument was passed.
macro(_qv_encode_flags)
  foreach(opt ${ARGN})
    string(REPLACE ":" ";" pair ${opt})
    list(GET pair 0 key)
    list(GET pair 1 flag)
    if(DEFINED A_${key})
      list(APPEND args ${flag} ${A_${key}})
    endif()
  endforeach()
endmacro()

function(qv_mdec_movie name)
  cmake_parse_arguments(A "" "OUT;SECTORS;XA_FILE;XA_CHANNEL;RAW;SIZE;QSCALE" "FRAMES;DEPENDS" ${ARGN})
  if(NOT A_OUT AND NOT A_SECTORS)
    message(FATAL_ERROR "qv_mdec_movie(${name}): OUT or SECTORS is required")
  endif()
  if((A_RAW AND A_FRAMES) OR (NOT A_RAW AND NOT A_FRAMES) OR (A_RAW AND NOT A_SIZE))
    message(FATAL_ERROR "qv_mdec_movie(${name}): give FRAMES, or RAW with SIZE")
  endif()
  set(args)
  set(outputs)
  if(A_OUT)
    _qv_encode_output(out ${A_OUT})
    list(APPEND args --out ${out})
    list(APPEND outputs ${out})
  endif()
  if(A_SECTORS)
    _qv_encode_output(sectors ${A_SECTORS})
    list(APPEND args --sectors ${sectors})
    list(APPEND outputs ${sectors})
  endif()
  _qv_encode_flags(XA_FILE:--file XA_CHANNEL:--channel QSCALE:--qscale)
  set(inputs)
  if(A_RAW)
    get_filename_component(raw ${A_RAW} ABSOLUTE)
    list(APPEND args --raw ${raw} --size ${A_SIZE})
    list(APPEND inputs ${raw})
  else()
    foreach(frame IN LISTS A_FRAMES)
      get_filename_component(frame ${frame} ABSOLUTE)
      list(APPEND args ${frame})
      list(APPEND inputs ${frame})
    endforeach()
  endif()
  _qv_encode(${name} psx-mdec-encode "${outputs}" "${inputs}" "${args}" "${A_DEPENDS}")
endfunction()

function(qv_spu_adpcm name)
  cmake_parse_arguments(A "" "INPUT;OUT;LOOP_START" "DEPENDS" ${ARGN})
  if(NOT A_INPUT OR NOT A_OUT)
    message(FATAL_ERROR "qv_spu_adpcm(${name}): INPUT and OUT are required")
  endif()
  get_filename_component(input ${A_INPUT} ABSOLUTE)
  _qv_encode_output(out ${A_OUT})
  set(args --out ${out})
  if(DEFINED A_LOOP_START)
    list(APPEND args --loop-start ${A_LOOP_START})
  endif()
  list(APPEND args ${input})
  _qv_encode(${name} psx-adpcm-encode "${out}" "${input}" "${args}" "${A_DEPENDS}")
endfunction()

function(qv_xa_audio name)
  cmake_parse_arguments(A "STEREO" "OUT;RATE;FILE;STRIDE" "INPUTS;DEPENDS" ${ARGN})
  if(NOT A_INPUTS OR NOT A_OUT)
    message(FATAL_ERROR "qv_xa_audio(${name}): INPUTS and OUT are required")
  endif()
  _qv_encode_output(out ${A_OUT})
  set(args --out ${out})
  if(A_STEREO)
    list(APPEND args --stereo)
  endif()
  _qv_encode_flags(RATE:--rate FILE:--file STRIDE:--stride)
  set(inputs)
  foreach(input IN LISTS A_INPUTS)
    get_filename_component(input ${input} ABSOLUTE)
    list(APPEND inputs ${input})
  endforeach()
  list(APPEND args ${inputs})
  _qv_encode(${name} psx-xa-encode "${out}" "${inputs}" "${args}" "${A_DEPENDS}")
endfunction()
