# The GL extensions both glad loaders (EGL on Linux, WGL on Windows) carry,
# and the WGL ones the Windows context tests or calls.
include_guard(GLOBAL)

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
