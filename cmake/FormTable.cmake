# The main window's form table ("app/form/Unit1Form.h", target form_table) in the cross build,
# as app/form/CMakeLists.txt makes it on Linux, with the generator for the build machine.
include(${CMAKE_CURRENT_LIST_DIR}/FormTableTool.cmake)

set(FormTableDir ${CMAKE_BINARY_DIR}/app/form/include)
add_custom_command(
  OUTPUT ${FormTableDir}/app/form/Unit1Form.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FormTableDir}/app/form
  COMMAND make_form_table ${PROJECT_SOURCE_DIR}/app/qt/Unit1.ui ${FormTableDir}/app/form/Unit1Form.h
  DEPENDS ${FORM_TABLE_TOOL_DEPENDS} ${PROJECT_SOURCE_DIR}/app/qt/Unit1.ui
  COMMENT "Writing the main window's form table from app/qt/Unit1.ui"
  VERBATIM)
add_custom_target(form_tables ALL DEPENDS ${FormTableDir}/app/form/Unit1Form.h)

# Include "app/form/Unit1Form.h" (and "app/form/FormTable.h") by linking this.
add_library(form_table INTERFACE)
target_include_directories(form_table INTERFACE ${FormTableDir})
target_link_libraries(form_table INTERFACE gomonets_common)
add_dependencies(form_table form_tables)
