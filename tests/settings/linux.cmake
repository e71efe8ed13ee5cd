# The form storage on a virtual X display (Xvfb, xdotool); skipped without them.
add_executable(settings_xcb_test xcb_test.cpp)
target_link_libraries(settings_xcb_test PRIVATE test_support settings platform_sim)
add_test(NAME settings_xcb_test COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/on_xvfb.sh
  $<TARGET_FILE:settings_xcb_test> xdotool)
set_tests_properties(settings_xcb_test PROPERTIES SKIP_RETURN_CODE 77
  ENVIRONMENT "${GOMONETS_TEST_ENVIRONMENT}")

# The real program against settings files that cannot be written or are corrupt, and ended by
# SIGTERM and SIGINT, on a virtual display with a screen reader's bus (root only).
add_test(NAME settings_program_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/program_test.sh $<TARGET_FILE:gomonets>
          $<TARGET_FILE:wmctl>)
set_tests_properties(settings_program_test PROPERTIES
  SKIP_RETURN_CODE 77
  LABELS "root"
  TIMEOUT 120
  ENVIRONMENT "${GOMONETS_TEST_ENVIRONMENT}")
