# Script mode: writes the embedded shader table, one {name, text} entry per
# file, for GS/Renderers/Common/GSShaderSources.cpp to include.
#   cmake -DSHADER_ROOT=<dir holding shaders/> -DOUTPUT=<file> -DFILES=<a;b> -P EmbedShaders.cmake
set(text "// Generated from the shaders/ folder by cmake/EmbedShaders.cmake.\n")
foreach(name IN LISTS FILES)
  file(READ ${SHADER_ROOT}/${name} content)
  string(FIND "${content}" ")lyrshader\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw-string delimiter )lyrshader\"")
  endif()
  string(APPEND text "{\"${name}\", R\"lyrshader(${content})lyrshader\"},\n")
endforeach()
# Unchanged output keeps the table's object file.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
