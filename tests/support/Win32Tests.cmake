# The tests of the Windows build: GoogleTest from Debian's sources, built by the cross compiler,
# and every test run under Wine in one prefix that a fixture makes afresh for the run.
set(GOMONETS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${GOMONETS_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${GOMONETS_GOOGLETEST_SOURCE}: install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOMONETS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Win32TestMain.cpp ${CMAKE_CURRENT_LIST_DIR}/Win32EventLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Boxes.cpp)
target_link_libraries(test_support PUBLIC gomonets_common gtest user32)

add_library(test_correlation STATIC ${CMAKE_CURRENT_LIST_DIR}/Correlation.cpp)
target_link_libraries(test_correlation PUBLIC gomonets_common)

add_library(test_gsm_blocks STATIC ${CMAKE_CURRENT_LIST_DIR}/GsmBlocks.cpp)
target_link_libraries(test_gsm_blocks PUBLIC gomonets_common audio)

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

# gomonets_add_test(NAME SOURCES... LIBS libs... [LABELS labels...]): a test program, run
# under Wine in the run's prefix.
function(gomonets_add_test NAME)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${NAME} ${T_SOURCES})
  target_link_libraries(${NAME} PRIVATE test_support ${T_LIBS})
  if(NOT GOMONETS_WINE)
    return()
  endif()
  add_test(NAME ${NAME} COMMAND ${GOMONETS_WINE_RUN} $<TARGET_FILE:${NAME}>)
  # A program that faults under Wine can wait in its debugger: bounded.
  set_tests_properties(${NAME} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 120
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT}")
  if(T_LABELS)
    set_tests_properties(${NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
