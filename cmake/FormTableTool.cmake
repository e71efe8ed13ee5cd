# The form tables' generator in the cross build, where app/form cannot build it: there is no Qt
# for the target. It runs on the build machine: the one named by GOMONETS_FORM_TABLE_TOOL (a
# Linux build's app/form/make_form_table), else one built here from the same source for the
# host. Gives make_form_table (an imported program) and FORM_TABLE_TOOL_DEPENDS, what a step
# that runs it depends on.
set(GOMONETS_FORM_TABLE_TOOL "" CACHE FILEPATH
    "make_form_table built for this machine; empty: build it here with the host's compiler")

if(GOMONETS_FORM_TABLE_TOOL)
  if(NOT EXISTS ${GOMONETS_FORM_TABLE_TOOL})
    message(FATAL_ERROR "GOMONETS_FORM_TABLE_TOOL: no ${GOMONETS_FORM_TABLE_TOOL}")
  endif()
  set(FormTableTool ${GOMONETS_FORM_TABLE_TOOL})
  set(FORM_TABLE_TOOL_DEPENDS ${FormTableTool})
else()
  # The toolchain file is not passed on, so the host's compiler and its Qt6::Core build it.
  # Built at every build (a no-op when nothing changed), so that an edited generator runs.
  include(ExternalProject)
  set(FormTableToolDir ${CMAKE_BINARY_DIR}/form_table_tool)
  set(FormTableTool ${FormTableToolDir}/make_form_table)
  ExternalProject_Add(form_table_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
    BINARY_DIR ${FormTableToolDir}
    CMAKE_ARGS -DGOMONETS_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${FormTableTool})
  set(FORM_TABLE_TOOL_DEPENDS form_table_tool ${FormTableTool})
endif()
add_executable(make_form_table IMPORTED)
set_target_properties(make_form_table PROPERTIES IMPORTED_LOCATION ${FormTableTool})
