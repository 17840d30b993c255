# lyr_add_subfolders(<variable>): adds every folder of the current source
# folder that has a CMakeLists.txt of its own, and sets <variable> to the
# folders it added, in the order it added them.
function(lyr_add_subfolders variable)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(added)
  foreach(dir ${entries})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
      list(APPEND added ${dir})
    endif()
  endforeach()
  set(${variable} ${added} PARENT_SCOPE)
endfunction()
