# The glad 2 loader of OpenGL 4.6 core and WGL, generated at build time into
# the build tree of the Windows build: target lyr_glad_wgl (headers
# <glad/gl.h>, <glad/wgl.h>). Without --loader: the context hands glad its own
# entry-point lookup.
include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/GladCommon.cmake)

set(LYR_GLAD_WGL_DIR ${CMAKE_BINARY_DIR}/generated/glad)
lyr_generate_glad(${LYR_GLAD_WGL_DIR} wgl=1.0 "${LYR_GLAD_WGL_EXTENSIONS}")

add_library(lyr_glad_wgl STATIC ${LYR_GLAD_WGL_DIR}/src/gl.c ${LYR_GLAD_WGL_DIR}/src/wgl.c)
target_include_directories(lyr_glad_wgl SYSTEM PUBLIC ${LYR_GLAD_WGL_DIR}/include)
target_link_libraries(lyr_glad_wgl PUBLIC opengl32 gdi32)
