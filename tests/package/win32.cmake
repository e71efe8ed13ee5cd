# The Windows build's resources, and its packages (cpack's ZIP and NSIS installer) installed
# under Wine.
gomonets_add_test(win32_resources_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_resources_test.cpp LIBS gomonets_resources version
  LABELS package)
# Wine's Z: drive is the machine's root.
target_compile_definitions(win32_resources_test PRIVATE
  GOMONETS_ICON_FILE="Z:${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico"
  GOMONETS_VERSION="${PROJECT_VERSION}" GOMONETS_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  GOMONETS_VERSION_MINOR=${PROJECT_VERSION_MINOR} GOMONETS_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  # and the program, once the build has one, to hold to the same resources
  $<$<TARGET_EXISTS:gomonets>:GOMONETS_PROGRAM="Z:$<TARGET_FILE:gomonets>">)
# The settings file's bytes once more under the code page of a Russian Windows.
if(GOMONETS_WINE)
  add_test(NAME win32_resources_cp1251_test
    COMMAND ${GOMONETS_WINE_RUN} $<TARGET_FILE:win32_resources_test>
            --gtest_filter=Resources.ProfileFunctionsKeepTheSettingsFilesBytes)
  set_tests_properties(win32_resources_cp1251_test PROPERTIES
    FIXTURES_REQUIRED wine_prefix TIMEOUT 120 LABELS package
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\." # that one case, run and passed
    ENVIRONMENT "${GOMONETS_WINE_ENVIRONMENT};LC_ALL=ru_RU.UTF-8;GOMONETS_TEST_ACP=1251")
endif()

# Made by cpack from what the build installs; the installer runs in a Wine prefix of its own.
if(TARGET gomonets AND GOMONETS_WINE)
  add_test(NAME windows_package_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_package_test.sh ${PROJECT_BINARY_DIR}
            ${GOMONETS_WINE} ${CMAKE_OBJDUMP})
  set_tests_properties(windows_package_test PROPERTIES LABELS package TIMEOUT 180)
elseif(NOT TARGET gomonets)
  message(STATUS "No gomonets target: the Windows packages are not tested")
endif()
