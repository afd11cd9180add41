# Built-in faces from Debian's fonts-inter, fonts-jetbrains-mono and
# fonts-dancingscript, compiled
# into this library as byte arrays (scripts/embed_file.py), with their licence
# texts copied beside the quillet program. Nothing generated is committed.
#
# Inter ships with CFF outlines; the program carries it with TrueType (glyf)
# outlines, converted at build time (scripts/otf_to_ttf.py, fontTools).
# JetBrains Mono already has TrueType outlines and is carried as shipped.
# Dancing Script is carried exactly as Debian ships it: its licence reserves
# the name "Dancing Script", which a converted (modified) font could not keep.

# face | source file | symbol | convert to TrueType
set(QUILLET_FACE_SOURCES
  "Inter-Regular|/usr/share/fonts/opentype/inter/Inter-Regular.otf|inter_regular|convert"
  "Inter-SemiBold|/usr/share/fonts/opentype/inter/Inter-SemiBold.otf|inter_semibold|convert"
  "Inter-Medium|/usr/share/fonts/opentype/inter/Inter-Medium.otf|inter_medium|convert"
  "JetBrainsMono-Regular|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|jetbrains_mono_regular|keep"
  "DancingScript-Regular|/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf|dancing_script_regular|keep")
set(QUILLET_FACE_LICENCES
  "LICENSE-Inter.txt|/usr/share/doc/fonts-inter/copyright"
  "LICENSE-DancingScript.txt|/usr/share/doc/fonts-dancingscript/copyright"
  "LICENSE-JetBrainsMono.txt|/usr/share/doc/fonts-jetbrains-mono/copyright")

# A Python 3 that has fontTools: Debian's own first (a user's pyenv may shadow it).
if(NOT QUILLET_FONTTOOLS_PYTHON)
  find_program(QUILLET_PATH_PYTHON3 python3)
  foreach(candidate /usr/bin/python3 ${QUILLET_PATH_PYTHON3})
    if(candidate AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import fontTools"
        RESULT_VARIABLE has_fonttools OUTPUT_QUIET ERROR_QUIET)
      if(has_fonttools EQUAL 0)
        set(QUILLET_FONTTOOLS_PYTHON ${candidate} CACHE FILEPATH "Python 3 with fontTools, for the built-in faces")
        break()
      endif()
    endif()
  endforeach()
endif()
quillet_require(QUILLET_FONTTOOLS_PYTHON python3-fonttools "Python 3 with fontTools")

set(face_dir ${CMAKE_CURRENT_BINARY_DIR}/faces)
file(MAKE_DIRECTORY ${face_dir})
foreach(entry IN LISTS QUILLET_FACE_SOURCES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 face)
  list(GET parts 1 source)
  list(GET parts 2 symbol)
  list(GET parts 3 mode)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} not found: install fonts-inter, fonts-jetbrains-mono and fonts-dancingscript (scripts/setup-deps.sh does)")
  endif()
  set(face_file ${source})
  if(mode STREQUAL "convert")
    set(face_file ${face_dir}/${face}.ttf)
    add_custom_command(
      OUTPUT ${face_file}
      COMMAND ${QUILLET_FONTTOOLS_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/otf_to_ttf.py ${source} ${face_file}
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/scripts/otf_to_ttf.py
      COMMENT "Making the TrueType built-in face ${face}"
      VERBATIM)
  endif()
  add_custom_command(
    OUTPUT ${face_dir}/${symbol}.cpp
    COMMAND ${QUILLET_FONTTOOLS_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/embed_file.py
            ${face_file} ${face_dir}/${symbol}.cpp quillet::fonts::faces ${symbol}
    DEPENDS ${face_file} ${PROJECT_SOURCE_DIR}/scripts/embed_file.py
    COMMENT "Embedding the built-in face ${face}"
    VERBATIM)
  target_sources(fonts PRIVATE ${face_dir}/${symbol}.cpp)
endforeach()

# The licences travel with the program that carries the faces.
set(licence_dir ${PROJECT_BINARY_DIR}/apps/quillet)
foreach(entry IN LISTS QUILLET_FACE_LICENCES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  add_custom_command(
    OUTPUT ${licence_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${licence_dir}/${name}
    DEPENDS ${source}
    VERBATIM)
  target_sources(fonts PRIVATE ${licence_dir}/${name})
endforeach()

# Adobe's predefined CMaps and the CID-to-Unicode tables of the Adobe
# character collections (Adobe's Adobe-<Ordering>-UCS2 CMaps), from Debian's
# poppler-data, packed into this library at build time
# (scripts/gen_cjk_tables.py). Only Adobe's BSD-licensed cMap/ folder is
# read; Adobe's notice goes beside the program.
set(QUILLET_POPPLER_DATA /usr/share/poppler CACHE PATH "poppler-data's folder (Adobe's CMap resources)")
if(NOT EXISTS ${QUILLET_POPPLER_DATA}/cMap/Adobe-Japan1/Adobe-Japan1-UCS2)
  message(FATAL_ERROR "${QUILLET_POPPLER_DATA} not found: install poppler-data (scripts/setup-deps.sh does)")
endif()
file(GLOB_RECURSE cjk_inputs ${QUILLET_POPPLER_DATA}/cMap/*)
set(cjk_dir ${CMAKE_CURRENT_BINARY_DIR}/cjk)
file(MAKE_DIRECTORY ${cjk_dir})
add_custom_command(
  OUTPUT ${cjk_dir}/cjk_tables.cpp ${licence_dir}/LICENSE-Adobe-CMaps.txt
  COMMAND ${QUILLET_FONTTOOLS_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/gen_cjk_tables.py
          ${QUILLET_POPPLER_DATA} ${cjk_dir}/cjk_tables.cpp ${licence_dir}/LICENSE-Adobe-CMaps.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen_cjk_tables.py ${cjk_inputs}
  COMMENT "Packing the predefined CMaps and CID-to-Unicode tables"
  VERBATIM)
set_source_files_properties(${cjk_dir}/cjk_tables.cpp PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_sources(fonts PRIVATE ${cjk_dir}/cjk_tables.cpp ${licence_dir}/LICENSE-Adobe-CMaps.txt)
