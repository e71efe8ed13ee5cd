# The real program end to end: two stations in network namespaces on one virtual display, each
# with a sound server of its own, driven through the window as a user would (root only).
add_executable(correlate ${PROJECT_SOURCE_DIR}/tests/support/correlate.cpp)
target_link_libraries(correlate PRIVATE test_correlation)

add_executable(wmctl wmctl.cpp)
target_link_libraries(wmctl PRIVATE gomonets_common PkgConfig::XCB)

# gomonets_add_e2e_test(NAME TIMEOUT [EXTRA_TOOL...]): NAME.sh given the program, the
# correlation tool, wmctl and any further tools; root only, skipped (77) where it cannot run.
function(gomonets_add_e2e_test NAME TIMEOUT)
  set(tools)
  foreach(tool ${ARGN})
    list(APPEND tools $<TARGET_FILE:${tool}>)
  endforeach()
  add_test(NAME ${NAME}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}.sh $<TARGET_FILE:gomonets>
            $<TARGET_FILE:correlate> $<TARGET_FILE:wmctl> ${tools})
  set_tests_properties(${NAME} PROPERTIES
    SKIP_RETURN_CODE 77
    LABELS "e2e;root"
    TIMEOUT ${TIMEOUT}
    ENVIRONMENT "${GOMONETS_TEST_ENVIRONMENT}"
    # Several programs and sound servers in real time: two such tests at once on two cores
    # starve one another's playback (two process slots: ctest -j 2 runs one at a time), and
    # speech is checked against a real-time server, so never beside another test that keeps
    # sound servers busy.
    PROCESSORS 2
    RESOURCE_LOCK realtime_sound)
endfunction()

gomonets_add_e2e_test(e2e_test 90)

# What the log tells: no one else heard, a peer heard, sends failing and working again.
gomonets_add_e2e_test(status_test 90)

# Three stations talking at once: every voice heard at B, and the delay of A's speech the same at
# the end of the talk as at its start.
gomonets_add_e2e_test(drift_test 120)

# A flood of datagrams of random sizes and bytes from a third host while two stations talk: no
# crash, memory bounded, the window answering, every datagram read counted, the call's own
# speech heard again afterwards.
add_executable(flood ${PROJECT_SOURCE_DIR}/tests/support/flood.cpp)
target_link_libraries(flood PRIVATE gomonets_common)
# Loaded into the processes of a command line on the way to the program, which are not
# sanitized: built without the common target's sanitizer options.
add_library(read_tally MODULE ${PROJECT_SOURCE_DIR}/tests/support/read_tally.cpp)
set_target_properties(read_tally PROPERTIES PREFIX "")
target_compile_features(read_tally PRIVATE cxx_std_20)
target_compile_options(read_tally PRIVATE -Wall -Wextra -Wpedantic -Wconversion
  $<$<BOOL:${GOMONETS_WERROR}>:-Werror>)
target_link_libraries(read_tally PRIVATE ${CMAKE_DL_LIBS})
gomonets_add_e2e_test(flood_test 120 flood read_tally)

# Faults during a call: the sound server of a station killed and started again, the station's
# interface taken down and up; one box per failed component, and the call works again.
gomonets_add_e2e_test(faults_test 90)

# A sound server that stops answering (SIGSTOP) at a first "Старт" and during a call: the window
# answers all along, and the program never turns to ALSA's plug-in to the same server. A test of
# the program's choice between the two, so only where it carries both.
if(GOMONETS_WAVE_ALSA AND GOMONETS_WAVE_PULSE)
  gomonets_add_e2e_test(hung_server_test 120)
endif()

# The window under a window manager and without one: its place through trips to the tray and
# restarts, staying on top after the tray, and Enter on a focused button.
gomonets_add_e2e_test(window_test 150)

# A call over an impaired link (loss, jitter, reordering, a partition): A's speech heard at B, the
# delay back to where it was once the fault is over, no box, no stall, the counter exact. About
# 50 s each; the timeout leaves room for GOMONETS_IMPAIR_SECONDS=60 (about 2 minutes).
foreach(mode loss jitter reorder partition)
  add_test(NAME impair_${mode}_test
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/impair_test.sh $<TARGET_FILE:gomonets>
            $<TARGET_FILE:correlate> $<TARGET_FILE:wmctl> $<TARGET_FILE:read_tally> ${mode})
  set_tests_properties(impair_${mode}_test PROPERTIES
    SKIP_RETURN_CODE 77 LABELS "e2e;root" TIMEOUT 300 ENVIRONMENT "${GOMONETS_TEST_ENVIRONMENT}"
    PROCESSORS 2 RESOURCE_LOCK realtime_sound)
endforeach()

# A station among 128 silent and noise-floor senders, and again with a churner: a talker who
# starts last is played at once, from its first syllable. The office is the benchmarks' tool.
if(TARGET office)
  gomonets_add_e2e_test(office_test 150 office)
endif()

# A second copy's box at Старт, seen above the first copy's window that stays on top.
gomonets_add_e2e_test(second_copy_test 60)
