# Movies are decoded with FFmpeg's MPEG-2 decoder and converted with libswscale.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LYR_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil libswscale)
target_link_libraries(lyr_runtime PUBLIC PkgConfig::LYR_FFMPEG)
