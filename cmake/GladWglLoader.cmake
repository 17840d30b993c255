# The glad 2 loader of OpenGL 4.6 core and WGL, generated at build time into
# the build tree of the Windows build: target lyr_glad_wgl (headers
# <glad/gl.h>, <glad/wgl.h>). Without --loader: the context hands glad its own
# entry-point lookup. --reproducible keeps glad off the network.
include_guard(GLOBAL)

find_program(LYR_GLAD_EXECUTABLE glad REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/GladExtensions.cmake)

set(LYR_GLAD_WGL_DIR ${CMAKE_BINARY_DIR}/generated/glad)
list(JOIN LYR_GLAD_GL_EXTENSIONS "," lyr_glad_gl_list)
list(JOIN LYR_GLAD_WGL_EXTENSIONS "," lyr_glad_wgl_list)
add_custom_command(
  OUTPUT ${LYR_GLAD_WGL_DIR}/src/gl.c ${LYR_GLAD_WGL_DIR}/src/wgl.c
         ${LYR_GLAD_WGL_DIR}/include/glad/gl.h ${LYR_GLAD_WGL_DIR}/include/glad/wgl.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LYR_GLAD_WGL_DIR}
  COMMAND ${LYR_GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=4.6,wgl=1.0
          --extensions ${lyr_glad_gl_list},${lyr_glad_wgl_list} --out-path ${LYR_GLAD_WGL_DIR} c
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_CURRENT_LIST_DIR}/GladExtensions.cmake
  COMMENT "Generating the glad GL and WGL loader"
  VERBATIM)

add_library(lyr_glad_wgl STATIC ${LYR_GLAD_WGL_DIR}/src/gl.c ${LYR_GLAD_WGL_DIR}/src/wgl.c)
target_include_directories(lyr_glad_wgl SYSTEM PUBLIC ${LYR_GLAD_WGL_DIR}/include)
target_link_libraries(lyr_glad_wgl PUBLIC opengl32 gdi32)
