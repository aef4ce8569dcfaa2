# Disc images built at build time by our own writer, psx-discimage
# (tools/discimage).
#
# qv_disc_image(<name>
#     FOLDER <dir>                  the disc's files: SYSTEM.CNF at the root, at
#                                   most one level of subfolders
#     OUT <file.cue>                the cue sheet; the track files go beside it
#     [VOLUME <id>]                 volume identifier (default: the cue's name)
#     [AUDIO <pcm files...>]        raw 16-bit 44.1 kHz stereo, tracks 2, 3 ...
#     [PREGAP_STYLE INDEX00|PREGAP] audio pregaps stored as silence (INDEX00,
#                                   the default) or declared (PREGAP)
#     [XA_EXTENSIONS <.ext...>]     further extensions of 2336-byte XA files
#     [DEPENDS <files/targets>])    what fills FOLDER when it is generated
#
# Creates the target <name>, built by default, and sets on it QV_DISC_CUE
# (the cue sheet) and QV_DISC_FILES (the cue sheet and its track files). The
# files of FOLDER as configured are dependencies; a generated folder names
# its producers with DEPENDS.
function(qv_disc_image name)
  cmake_parse_arguments(A "" "FOLDER;OUT;VOLUME;PREGAP_STYLE" "AUDIO;XA_EXTENSIONS;DEPENDS" ${ARGN})
  if(NOT A_FOLDER OR NOT A_OUT)
    message(FATAL_ERROR "qv_disc_image(${name}): FOLDER and OUT are required")
  endif()
  get_filename_component(folder ${A_FOLDER} ABSOLUTE)
  get_filename_component(cue ${A_OUT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(dir ${cue} DIRECTORY)
  get_filename_component(stem ${cue} NAME_WE)

  set(args --folder ${folder} --out ${cue})
  if(A_VOLUME)
    list(APPEND args --volume ${A_VOLUME})
  endif()
  set(audio)
  foreach(track IN LISTS A_AUDIO)
    get_filename_component(track ${track} ABSOLUTE)
    list(APPEND audio ${track})
    list(APPEND args --audio ${track})
  endforeach()
  if(A_PREGAP_STYLE)
    string(TOLOWER ${A_PREGAP_STYLE} pregap)
    if(NOT pregap MATCHES "^(index00|pregap)$")
      message(FATAL_ERROR "qv_disc_image(${name}): PREGAP_STYLE is INDEX00 or PREGAP, not ${A_PREGAP_STYLE}")
    endif()
    list(APPEND args --pregap ${pregap})
  endif()
  foreach(ext IN LISTS A_XA_EXTENSIONS)
    list(APPEND args --xa-ext ${ext})
  endforeach()

  # The names psx-discimage gives the track files.
  list(LENGTH audio audio_count)
  if(audio_count EQUAL 0)
    set(outputs ${cue} ${dir}/${stem}.bin)
  else()
    set(outputs ${cue})
    math(EXPR last "${audio_count} + 1")
    foreach(n RANGE 1 ${last})
      string(LENGTH "${n}" digits)
      if(digits EQUAL 1)
        set(n "0${n}")
      endif()
      list(APPEND outputs "${dir}/${stem} (Track ${n}).bin")
    endforeach()
  endif()

  set(inputs)
  if(IS_DIRECTORY ${folder})
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${folder}/*)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND psx-discimage ${args}
    DEPENDS psx-discimage ${inputs} ${audio} ${A_DEPENDS}
    COMMENT "Writing disc image ${stem}.cue"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set_target_properties(${name} PROPERTIES QV_DISC_CUE ${cue} QV_DISC_FILES "${outputs}")
endfunction()
