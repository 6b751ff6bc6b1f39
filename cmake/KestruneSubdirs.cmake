# kestrune_add_subdirectories(): every sub-folder with a CMakeLists.txt, in name order, so that a new
# layer or component is picked up without touching its parent.
macro(kestrune_add_subdirectories)
  file(GLOB _kst_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _kst_children)
  foreach(_kst_child IN LISTS _kst_children)
    get_filename_component(_kst_dir ${_kst_child} DIRECTORY)
    add_subdirectory(${_kst_dir})
  endforeach()
endmacro()
