# The toolkit-free targets must neither link nor include Qt. cv_add_no_qt_check registers a ctest
# test (label "build") that fails when one of them does:
#  * link: the target's link closure as CMake knows it (every library it links, followed
#    through our own targets) names no Qt library, and for a shared library or a program the
#    loader's view of the built file (ldd: its NEEDED entries and theirs) holds no libQt;
#  * include: no object of the target was compiled with a header from a Qt include directory
#    (from Ninja's dependency log, or the compiler's depfiles with other generators).
# Call it after every target is defined.

# The libraries `target` links, directly or through the targets it links, as written in the
# link properties (target names, imported targets such as Qt6::Core, or files).
function(cv_link_closure target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(items)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${current} LINK_LIBRARIES)
      if(linked)
        list(APPEND items ${linked})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND items ${interface})
    endif()
    foreach(item IN LISTS items)
      # $<LINK_ONLY:x> is how a static library records what its users must link.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "^\\$<")
        continue()
      endif()
      list(APPEND pending ${item})
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(cv_add_no_qt_check)
  cmake_parse_arguments(ARG "" "NAME" "TARGETS" ${ARGN})
  set(content "")
  foreach(target IN LISTS ARG_TARGETS)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "cv_add_no_qt_check: no target ${target}")
    endif()
    cv_link_closure(${target} closure)
    get_target_property(type ${target} TYPE)
    string(APPEND content "list(APPEND CV_TARGETS \"${target}\")\n")
    string(APPEND content "set(CV_CLOSURE_${target} \"${closure}\")\n")
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "EXECUTABLE")
      string(APPEND content "set(CV_FILE_${target} \"$<TARGET_FILE:${target}>\")\n")
    endif()
  endforeach()
  set(input ${PROJECT_BINARY_DIR}/${ARG_NAME}_input.cmake)
  file(GENERATE OUTPUT ${input} CONTENT "${content}")
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND} -DCV_INPUT=${input} -DCV_BUILD_DIR=${PROJECT_BINARY_DIR}
            -DCV_NINJA=${CMAKE_MAKE_PROGRAM} -DCV_GENERATOR=${CMAKE_GENERATOR}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_no_qt.cmake)
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS build)
endfunction()
