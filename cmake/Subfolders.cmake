# lyr_add_subfolders(<variable> [EXCEPT <name>...]): adds every folder of the
# current source folder that has a CMakeLists.txt of its own, but the ones
# named, and sets <variable> to the folders it added, in the order it added
# them.
function(lyr_add_subfolders variable)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "" "EXCEPT")
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(added)
  foreach(dir ${entries})
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST S_EXCEPT)
      add_subdirectory(${dir})
      list(APPEND added ${dir})
    endif()
  endforeach()
  set(${variable} ${added} PARENT_SCOPE)
endfunction()
