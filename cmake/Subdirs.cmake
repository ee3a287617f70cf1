# add_existing_subdirectories([REQUIRED name...]): adds every direct subfolder that has a
# CMakeLists.txt, so that each owner of a folder only ever edits its own build file. The folders
# named after REQUIRED must be among them: a missing one fails the configuration.
function(add_existing_subdirectories)
  cmake_parse_arguments(ARG "" "" "REQUIRED" ${ARGN})
  foreach(required ${ARG_REQUIRED})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${required}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${required}: the module's folder or its CMakeLists.txt is missing")
    endif()
  endforeach()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
