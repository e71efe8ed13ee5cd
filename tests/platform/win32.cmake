# The Windows services themselves, under Wine.
gomonets_add_test(win32_profile_test SOURCES profile/win32/profile_test.cpp
  LIBS platform_profile_win32)

# The wave services under the real components, against a private PulseAudio server.
add_executable(win32_wave_test wave/win32/wave_test.cpp wave/win32/AcmCodec.cpp)
target_link_libraries(win32_wave_test PRIVATE test_support test_correlation audio
  platform_wave_win32 platform_messages_win32 msacm32)
if(GOMONETS_WINE)
  add_test(NAME win32_wave_test COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wave/win32/wave_wine_test.sh
    ${GOMONETS_WINE_RUN} $<TARGET_FILE:win32_wave_test>)
  set_tests_properties(win32_wave_test PROPERTIES FIXTURES_REQUIRED wine_prefix
    SKIP_RETURN_CODE 77 LABELS sound RESOURCE_LOCK realtime_sound TIMEOUT 120
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()
