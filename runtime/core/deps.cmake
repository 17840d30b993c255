# The built-in window, audio device and image export go through our raylib layer.
target_link_libraries(lyr_runtime PUBLIC lyr_raylib)
# The boot ELF's CRC-32 comes from zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(lyr_runtime PUBLIC ZLIB::ZLIB)
