# Draws the icon from its pixel text and fails unless it equals the icon file in the tree.
execute_process(COMMAND ${MAKE_ICON} ${SOURCE} ${OUT} RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "make_icon failed: ${Result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${ICON} RESULT_VARIABLE Same)
if(NOT Same EQUAL 0)
  message(FATAL_ERROR "${ICON} is not what ${SOURCE} draws: build the target gomonets_icon")
endif()
