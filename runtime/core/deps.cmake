# The built-in window, audio device and image export go through our raylib layer.
target_link_libraries(lyr_runtime PUBLIC lyr_raylib)
