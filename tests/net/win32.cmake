# The same start over the system's own sockets and box, under Wine in a namespace of its own.
add_executable(win32_address_test win32_address_test.cpp)
target_link_libraries(win32_address_test PRIVATE test_support net platform_real)
if(GOMONETS_WINE)
  add_test(NAME win32_address_test
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32_address_test.sh
            $<TARGET_FILE:win32_address_test>)
  set_tests_properties(win32_address_test PROPERTIES SKIP_RETURN_CODE 77 LABELS "root;display"
    TIMEOUT 120 ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT};GOMONETS_NETNS_ADDR=10.66.0.1")
endif()
