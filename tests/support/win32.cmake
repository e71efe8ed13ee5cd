# How a test runs in the cross build: GoogleTest from Debian's sources, built by the cross
# compiler, and every test run under Wine in one prefix that a fixture makes afresh for the run.
set(GOMONETS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${GOMONETS_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${GOMONETS_GOOGLETEST_SOURCE}: install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOMONETS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(NOT GOMONETS_WINE)
  message(STATUS "No wine64: the Windows tests are built, not run")
endif()

set(GOMONETS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(GOMONETS_WINE_ENVIRONMENT
  "WINEPREFIX=${GOMONETS_WINEPREFIX}" "WINEDEBUG=-all" "WINE=${GOMONETS_WINE}"
  "WINEDLLOVERRIDES=mscoree,mshtml=")
set(GOMONETS_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
if(GOMONETS_WINE)
  add_test(NAME wine_prefix_make COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh make)
  add_test(NAME wine_prefix_remove COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh remove)
  set_tests_properties(wine_prefix_make PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 120
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
  set_tests_properties(wine_prefix_remove PROPERTIES FIXTURES_CLEANUP wine_prefix
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
endif()

# What gomonets_run_test gives a test program: Wine, in the run's prefix; a program that faults
# under Wine can wait in its debugger, so its time is bounded. Without Wine it is built only.
set(GOMONETS_TEST_RUNS ${GOMONETS_WINE})
set(GOMONETS_TEST_LAUNCHER ${GOMONETS_WINE_RUN})
set(GOMONETS_TEST_PROGRAM_ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
set(GOMONETS_TEST_PROGRAM_PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
set(GOMONETS_TEST_MAIN_SOURCES Win32TestMain.cpp Win32EventLoop.cpp Win32Boxes.cpp)
set(GOMONETS_TEST_MAIN_LIBS user32)
