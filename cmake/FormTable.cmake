# The main window's form table ("app/form/Unit1Form.h", target form_table) in the cross build,
# where app/form/CMakeLists.txt cannot build its generator: there is no Qt for the target. The
# generator runs on the build machine: the one named by GOMONETS_FORM_TABLE_TOOL (a Linux
# build's app/form/make_form_table), else one built here from the same source for the host.
set(GOMONETS_FORM_TABLE_TOOL "" CACHE FILEPATH
    "make_form_table built for this machine; empty: build it here with the host's compiler")

if(GOMONETS_FORM_TABLE_TOOL)
  if(NOT EXISTS ${GOMONETS_FORM_TABLE_TOOL})
    message(FATAL_ERROR "GOMONETS_FORM_TABLE_TOOL: no ${GOMONETS_FORM_TABLE_TOOL}")
  endif()
  set(FormTableTool ${GOMONETS_FORM_TABLE_TOOL})
  set(FormTableToolDepends ${FormTableTool})
else()
  # The toolchain file is not passed on, so the host's compiler and its Qt6::Core build it.
  # Built at every build (a no-op when nothing changed), so that an edited generator runs.
  include(ExternalProject)
  set(FormTableToolDir ${CMAKE_BINARY_DIR}/form_table_tool)
  set(FormTableTool ${FormTableToolDir}/make_form_table)
  ExternalProject_Add(form_table_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/FormTableTool
    BINARY_DIR ${FormTableToolDir}
    CMAKE_ARGS -DGOMONETS_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${FormTableTool})
  set(FormTableToolDepends form_table_tool ${FormTableTool})
endif()

set(FormTableDir ${CMAKE_BINARY_DIR}/app/form/include)
add_custom_command(
  OUTPUT ${FormTableDir}/app/form/Unit1Form.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FormTableDir}/app/form
  COMMAND ${FormTableTool} ${PROJECT_SOURCE_DIR}/app/Unit1.ui ${FormTableDir}/app/form/Unit1Form.h
  DEPENDS ${FormTableToolDepends} ${PROJECT_SOURCE_DIR}/app/Unit1.ui
  COMMENT "Writing the main window's form table from app/Unit1.ui"
  VERBATIM)
add_custom_target(form_tables ALL DEPENDS ${FormTableDir}/app/form/Unit1Form.h)

# Include "app/form/Unit1Form.h" (and "app/form/FormTable.h") by linking this.
add_library(form_table INTERFACE)
target_include_directories(form_table INTERFACE ${FormTableDir})
target_link_libraries(form_table INTERFACE gomonets_common)
add_dependencies(form_table form_tables)
