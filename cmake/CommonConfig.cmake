# Language level, warnings and sanitizers that every target of the project links.
add_library(gomonets_common INTERFACE)
target_compile_features(gomonets_common INTERFACE cxx_std_20)
target_include_directories(gomonets_common INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(gomonets_common INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wno-sign-conversion)
target_compile_definitions(gomonets_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QT_NO_KEYWORDS)
if(GOMONETS_WERROR)
  target_compile_options(gomonets_common INTERFACE -Werror)
endif()
if(GOMONETS_SANITIZE)
  target_compile_options(gomonets_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(gomonets_common INTERFACE -fsanitize=address,undefined)
endif()
