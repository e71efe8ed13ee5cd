# The Windows station for the call between a Windows and a Linux station (windows_call_test.sh),
# and that call, when the Linux build to call from is known (GOMONETS_LINUX_BUILD).
add_executable(win32_station ${CMAKE_CURRENT_LIST_DIR}/win32_station.cpp)
target_link_libraries(win32_station PRIVATE call_control platform_real)

set(GOMONETS_LINUX_BUILD "" CACHE PATH "A Linux build of this tree, for the Windows-Linux call")
if(GOMONETS_WINE AND GOMONETS_LINUX_BUILD)
  add_test(NAME windows_call_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_call_test.sh ${GOMONETS_WINE}
            $<TARGET_FILE:win32_station> ${GOMONETS_LINUX_BUILD}/app/gomonets
            ${GOMONETS_LINUX_BUILD}/tests/e2e/correlate)
  set_tests_properties(windows_call_test PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "e2e;root" TIMEOUT 180
    # Two stations and two sound servers in real time, one of them through Wine: alone.
    RUN_SERIAL TRUE ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()

# The same call with gomonets.exe itself, Старт and Стоп pressed in its window.
if(GOMONETS_WINE AND GOMONETS_LINUX_BUILD AND TARGET gomonets)
  add_test(NAME windows_program_call_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_call_test.sh ${GOMONETS_WINE}
            $<TARGET_FILE:gomonets> ${GOMONETS_LINUX_BUILD}/app/gomonets
            ${GOMONETS_LINUX_BUILD}/tests/e2e/correlate window)
  set_tests_properties(windows_program_call_test PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "e2e;root" TIMEOUT 180
    RUN_SERIAL TRUE ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()

# A second copy of gomonets.exe: the box of its failed Старт above the first copy's window.
if(GOMONETS_WINE AND TARGET gomonets)
  add_test(NAME windows_second_copy_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_second_copy_test.sh ${GOMONETS_WINE}
            $<TARGET_FILE:gomonets>)
  set_tests_properties(windows_second_copy_test PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "e2e;root" TIMEOUT 120
    RUN_SERIAL TRUE ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()

# What gomonets.exe tells of a call with the Linux program, in its log and its tray tooltip.
add_executable(wine_tray_tips ${CMAKE_CURRENT_LIST_DIR}/wine_tray_tips.cpp)
if(GOMONETS_WINE AND GOMONETS_LINUX_BUILD AND TARGET gomonets)
  add_test(NAME windows_status_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_status_test.sh ${GOMONETS_WINE}
            $<TARGET_FILE:gomonets> $<TARGET_FILE:wine_tray_tips> ${GOMONETS_LINUX_BUILD}/app/gomonets)
  set_tests_properties(windows_status_test PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "e2e;root" TIMEOUT 180
    RUN_SERIAL TRUE ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()
