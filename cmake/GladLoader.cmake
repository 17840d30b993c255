# The glad 2 loader of OpenGL 4.6 core and EGL 1.5, generated at build time
# into the build tree: target lyr_glad (headers <glad/gl.h>, <glad/egl.h>).
# Include this file from every folder that needs the loader; the target is
# made once.
include_guard(GLOBAL)

include(${CMAKE_CURRENT_LIST_DIR}/GladCommon.cmake)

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
lyr_generate_glad(${LYR_GLAD_DIR} egl=1.5 "${LYR_GLAD_EGL_EXTENSIONS}" --loader)

# The EGL loader opens the system's libEGL itself (glad's --loader); the link
# to it makes the dependency explicit.
find_package(OpenGL REQUIRED COMPONENTS EGL)
add_library(lyr_glad STATIC ${LYR_GLAD_DIR}/src/gl.c ${LYR_GLAD_DIR}/src/egl.c)
target_include_directories(lyr_glad SYSTEM PUBLIC ${LYR_GLAD_DIR}/include)
target_link_libraries(lyr_glad PUBLIC OpenGL::EGL ${CMAKE_DL_LIBS})
