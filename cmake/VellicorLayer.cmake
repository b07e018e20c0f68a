# vellicor_add_layer(<Layer> [DEPS <layer>...] [LIBS <target>...])
#
# Builds VellicorCore/<Layer>/ into the position-independent static library
# Vellicor<Layer>. A layer links only the layers named in DEPS, so a call
# into a higher layer fails to link in that layer's test binary.
#
# The sources compile once, into the object library Vellicor<Layer>Objects;
# the static library and the shared VellicorCore are both made of those
# objects, so the shared library carries every layer whole without
# whole-archive tricks.
function(vellicor_add_layer layer)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  vellicor_unity_order(_sources)
  set(_target Vellicor${layer})
  set(_deps)
  foreach(_dep IN LISTS ARG_DEPS)
    list(APPEND _deps Vellicor${_dep})
  endforeach()

  add_library(${_target}Objects OBJECT ${_sources} ${_headers})
  set_target_properties(${_target}Objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${_target}Objects PUBLIC "${VELLICOR_CORE_DIR}")
  target_link_libraries(${_target}Objects PUBLIC vellicor_options ${_deps} ${ARG_LIBS})
  vellicor_precompile(${_target}Objects REUSE_FROM vellicor_core_pch)

  add_library(${_target} STATIC $<TARGET_OBJECTS:${_target}Objects>)
  set_target_properties(${_target} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${_target} PUBLIC "${VELLICOR_CORE_DIR}")
  target_link_libraries(${_target} PUBLIC vellicor_options ${_deps} ${ARG_LIBS})

  set_property(GLOBAL APPEND PROPERTY VELLICOR_LAYERS ${_target})
  set_property(GLOBAL APPEND PROPERTY VELLICOR_LAYER_LIBS ${ARG_LIBS})
endfunction()
