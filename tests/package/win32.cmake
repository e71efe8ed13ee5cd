# The Windows build's resources, as the system finds them in a program that links them.
gomonets_add_test(win32_resources_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win32_resources_test.cpp LIBS gomonets_resources version
  LABELS package)
# Wine's Z: drive is the machine's root.
target_compile_definitions(win32_resources_test PRIVATE
  GOMONETS_ICON_FILE="Z:${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico"
  GOMONETS_VERSION="${PROJECT_VERSION}" GOMONETS_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  GOMONETS_VERSION_MINOR=${PROJECT_VERSION_MINOR} GOMONETS_VERSION_PATCH=${PROJECT_VERSION_PATCH})

