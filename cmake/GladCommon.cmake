# What both glad loaders (EGL on Linux, WGL on Windows) share: the GL
# extensions they carry, the WGL ones the Windows context tests or calls, and
# the generation step.
include_guard(GLOBAL)

find_program(LYR_GLAD_EXECUTABLE glad REQUIRED)

# Every extension the OpenGL device and its shaders test or call.
set(LYR_GLAD_GL_EXTENSIONS
  GL_AMD_conservative_depth
  GL_ARB_buffer_storage
  GL_ARB_clip_control
  GL_ARB_conservative_depth
  GL_ARB_copy_image
  GL_ARB_debug_output
  GL_ARB_direct_state_access
  GL_ARB_get_program_binary
  GL_ARB_pipeline_statistics_query
  GL_ARB_shader_image_load_store
  GL_ARB_shader_storage_buffer_object
  GL_ARB_shading_language_420pack
  GL_ARB_shading_language_packing
  GL_ARB_texture_barrier
  GL_ARB_texture_compression_bptc
  GL_ARB_texture_storage
  GL_ARB_viewport_array
  GL_EXT_direct_state_access
  GL_EXT_shader_framebuffer_fetch
  GL_EXT_texture_compression_s3tc
  GL_EXT_texture_storage
  GL_KHR_debug
  GL_KHR_robustness
  GL_NV_copy_image
  GL_NV_texture_barrier)
set(LYR_GLAD_WGL_EXTENSIONS
  WGL_ARB_create_context
  WGL_ARB_create_context_profile
  WGL_ARB_extensions_string
  WGL_ARB_pbuffer
  WGL_EXT_extensions_string
  WGL_EXT_swap_control
  WGL_EXT_swap_control_tear)

# Generates glad's GL 4.6 core loader with the window-system API `api` (egl=1.5,
# wgl=1.0) and its extensions into `dir`: src/gl.c, src/<system>.c and
# include/glad/gl.h, include/glad/<system>.h. Further arguments are options of
# glad's C generator. --reproducible makes glad use the API files it ships
# with; without it the generator tries to download them.
function(lyr_generate_glad dir api system_extensions)
  string(REGEX REPLACE "=.*" "" system ${api})
  string(TOUPPER ${system} system_name)
  list(JOIN LYR_GLAD_GL_EXTENSIONS "," gl_list)
  list(JOIN system_extensions "," system_list)
  add_custom_command(
    OUTPUT ${dir}/src/gl.c ${dir}/src/${system}.c ${dir}/include/glad/gl.h ${dir}/include/glad/${system}.h
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${LYR_GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=4.6,${api}
            --extensions ${gl_list},${system_list} --out-path ${dir} c ${ARGN}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Generating the glad GL and ${system_name} loader"
    VERBATIM)
endfunction()
