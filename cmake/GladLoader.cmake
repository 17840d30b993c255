# The glad 2 loader of OpenGL 4.6 core and EGL 1.5, generated at build time
# into the build tree: target lyr_glad (headers <glad/gl.h>, <glad/egl.h>).
# --reproducible makes glad use the API files it ships with; without it the
# generator tries to download them. Include this file from every folder that
# needs the loader; the target is made once.
include_guard(GLOBAL)

find_program(LYR_GLAD_EXECUTABLE glad REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/GladExtensions.cmake)
set(LYR_GLAD_EGL_EXTENSIONS
  EGL_EXT_create_context_robustness
  EGL_EXT_platform_base
  EGL_EXT_platform_x11
  EGL_KHR_create_context
  EGL_KHR_get_all_proc_addresses
  EGL_KHR_client_get_all_proc_addresses
  EGL_KHR_platform_x11
  EGL_KHR_surfaceless_context
  EGL_MESA_platform_surfaceless)

set(LYR_GLAD_DIR ${CMAKE_BINARY_DIR}/generated/glad)
list(JOIN LYR_GLAD_GL_EXTENSIONS "," lyr_glad_gl_list)
list(JOIN LYR_GLAD_EGL_EXTENSIONS "," lyr_glad_egl_list)
add_custom_command(
  OUTPUT ${LYR_GLAD_DIR}/src/gl.c ${LYR_GLAD_DIR}/src/egl.c
         ${LYR_GLAD_DIR}/include/glad/gl.h ${LYR_GLAD_DIR}/include/glad/egl.h
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LYR_GLAD_DIR}
  COMMAND ${LYR_GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=4.6,egl=1.5
          --extensions ${lyr_glad_gl_list},${lyr_glad_egl_list} --out-path ${LYR_GLAD_DIR} c --loader
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_CURRENT_LIST_DIR}/GladExtensions.cmake
  COMMENT "Generating the glad GL and EGL loader"
  VERBATIM)

# The EGL loader opens the system's libEGL itself (glad's --loader); the link
# to it makes the dependency explicit.
find_package(OpenGL REQUIRED COMPONENTS EGL)
add_library(lyr_glad STATIC ${LYR_GLAD_DIR}/src/gl.c ${LYR_GLAD_DIR}/src/egl.c)
target_include_directories(lyr_glad SYSTEM PUBLIC ${LYR_GLAD_DIR}/include)
target_link_libraries(lyr_glad PUBLIC OpenGL::EGL ${CMAKE_DL_LIBS})
