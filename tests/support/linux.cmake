# How a test runs on Linux: GoogleTest as Debian installs it, Qt's main and event loop, and the
# sanitizers' options that every test runs with.
find_package(GTest REQUIRED)

# Leaks reported, the system libraries' own suppressed, UB fatal.
set(GOMONETS_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# What gomonets_run_test gives a test program: run as it is, without a display.
set(GOMONETS_TEST_RUNS ON)
set(GOMONETS_TEST_LAUNCHER)
set(GOMONETS_TEST_PROGRAM_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${GOMONETS_TEST_ENVIRONMENT}")
set(GOMONETS_TEST_PROGRAM_PROPERTIES)
set(GOMONETS_TEST_MAIN_SOURCES QtTestMain.cpp EventLoop.cpp)
set(GOMONETS_TEST_MAIN_LIBS Qt6::Widgets)

# A private PulseAudio server for the tests of real sound devices (see PulseServer.h).
add_library(test_pulse_server STATIC ${CMAKE_CURRENT_LIST_DIR}/PulseServer.cpp)
target_link_libraries(test_pulse_server PUBLIC gomonets_common)
