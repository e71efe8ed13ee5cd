# The program as a desktop installs it: the theme's icons, the installed tree and the Debian package.
gomonets_add_test(theme_icons_test SOURCES theme_icons_test.cpp LIBS Qt6::Gui LABELS package)
target_compile_definitions(theme_icons_test PRIVATE
  GOMONETS_ICON_FILE="${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico"
  GOMONETS_THEME_ICONS_DIR="${GOMONETS_THEME_ICONS_DIR}")
add_dependencies(theme_icons_test gomonets_theme_icons)

add_test(NAME package_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_BINARY_DIR})
set_tests_properties(package_test PROPERTIES LABELS package)
