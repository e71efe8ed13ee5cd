# The page that the window's link opens: an address relative to the program's directory,
# ../share/gomonets/gomonets.html, so the build tree holds the page at that place beside the
# program, as an install holds it beside bin/.
function(gomonets_page_beside_program Page)
  cmake_path(SET Beside NORMALIZE "${CMAKE_CURRENT_BINARY_DIR}/../share/gomonets/gomonets.html")
  add_custom_command(OUTPUT ${Beside}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${Page} ${Beside}
    DEPENDS ${Page} VERBATIM)
  add_custom_target(gomonets_page ALL DEPENDS ${Beside})
endfunction()
