# The Windows services themselves, under Wine.
gomonets_add_test(win32_profile_test SOURCES profile/win32/profile_test.cpp
  LIBS platform_profile_win32)

# The wave services under the real components, against a private PulseAudio server.
add_executable(win32_wave_test wave/win32/wave_test.cpp wave/win32/AcmCodec.cpp)
target_link_libraries(win32_wave_test PRIVATE test_support test_correlation audio
  platform_wave_win32 platform_messages_win32 msacm32)
if(GOMONETS_WINE)
  add_test(NAME win32_wave_test COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wave/win32/with_pulse.sh
    ${GOMONETS_WINE_RUN} $<TARGET_FILE:win32_wave_test>)
  set_tests_properties(win32_wave_test PROPERTIES FIXTURES_REQUIRED wine_prefix
    SKIP_RETURN_CODE 77 LABELS sound RESOURCE_LOCK realtime_sound TIMEOUT 120
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()

# The contract tests (contract/Contract.h) against the win32 implementations: the same tables as
# on Linux, over the system's message loop.
add_library(test_contract STATIC contract/Deviation.cpp)
target_link_libraries(test_contract PUBLIC gomonets_common gtest)
add_library(test_contract_win32 STATIC contract/Win32Loop.cpp)
target_link_libraries(test_contract_win32 PUBLIC test_contract test_support)

# gomonets_add_win32_contract_test(SERVICE LIBS libs... [RUN_WITH command...] [LABELS labels...])
function(gomonets_add_win32_contract_test SERVICE)
  cmake_parse_arguments(C "" "" "LIBS;RUN_WITH;LABELS;PROPERTIES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${SERVICE}/contract)
  set(NAME ${SERVICE}_contract_win32)
  add_executable(${NAME} ${dir}/${SERVICE}_contract.cpp ${dir}/win32.cpp)
  target_link_libraries(${NAME} PRIVATE test_contract_win32 ${C_LIBS})
  if(NOT GOMONETS_WINE)
    return()
  endif()
  add_test(NAME ${NAME} COMMAND ${C_RUN_WITH} ${GOMONETS_WINE_RUN} $<TARGET_FILE:${NAME}>)
  set_tests_properties(${NAME} PROPERTIES SKIP_RETURN_CODE 77 LABELS "contract;${C_LABELS}"
    FIXTURES_REQUIRED wine_prefix TIMEOUT 120 ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}"
    ${C_PROPERTIES})
endfunction()

gomonets_add_win32_contract_test(profile LIBS platform_profile_win32)
gomonets_add_win32_contract_test(wave
  LIBS platform_wave_win32 platform_messages_win32
  RUN_WITH ${CMAKE_CURRENT_SOURCE_DIR}/wave/win32/with_pulse.sh LABELS sound
  PROPERTIES RESOURCE_LOCK realtime_sound)
gomonets_add_win32_contract_test(timers LIBS platform_timers_win32 platform_messages_win32)
gomonets_add_win32_contract_test(sockets
  LIBS platform_sockets_win32 platform_messages_win32
  RUN_WITH ${CMAKE_CURRENT_SOURCE_DIR}/sockets/win32/in_netns.sh LABELS root
  PROPERTIES TIMEOUT 180)

# The hidden windows' test, as on Qt, against message-only windows and the system's loop.
gomonets_add_test(win32_messages_test SOURCES messages/qt/messages_test.cpp
  LIBS platform_messages_win32)

# The application object's toolkit-free half over the system's windows.
add_subdirectory(forms)
