# Installing the program where a desktop finds it, and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS gomonets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/gomonets.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The window's link opens the page in share/gomonets/, beside bin/: a program must not need
# share/doc/, which minimal systems leave out (dpkg's path-exclude). The documentation's folder
# has a link to it, where a reader of the documentation looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/gomonets.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gomonets)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_DATADIR BASE_DIRECTORY ${CMAKE_INSTALL_FULL_DOCDIR}
           OUTPUT_VARIABLE DataFromDoc)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/doc)
file(CREATE_LINK ${DataFromDoc}/gomonets/gomonets.html
     ${PROJECT_BINARY_DIR}/packaging/doc/gomonets.html SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/packaging/doc/gomonets.html DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The project has no public address of its own: the package is maintained by whoever builds
# it, as Debian's tools name them (DEBFULLNAME, DEBEMAIL), or else by the author of the source
# tree's last commit; home.arpa is the domain of a home network's own names.
set(Maintainer "Gomonets developers <gomonets@home.arpa>")
if(DEFINED ENV{DEBEMAIL})
  if(DEFINED ENV{DEBFULLNAME})
    set(Maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(Maintainer "$ENV{DEBEMAIL}")
  endif()
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%an <%ae>"
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE Author
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE Failed)
    if(NOT Failed AND Author MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
      set(Maintainer "${Author}")
    endif()
  endif()
endif()
set(GOMONETS_PACKAGE_MAINTAINER "${Maintainer}"
    CACHE STRING "Maintainer of the Debian package, and the signature of its changelog")

# The changelog and the manual page, compressed as Debian keeps them (gzip -9n: no name, no time).
find_program(GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
set(GOMONETS_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
set(GOMONETS_MAN_GZ ${PROJECT_BINARY_DIR}/gomonets.1.gz)
add_custom_command(OUTPUT ${GOMONETS_CHANGELOG_GZ}
  COMMAND ${GZIP} -9nc ${PROJECT_BINARY_DIR}/changelog > ${GOMONETS_CHANGELOG_GZ}
  DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
add_custom_command(OUTPUT ${GOMONETS_MAN_GZ}
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/gomonets.1 > ${GOMONETS_MAN_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/gomonets.1 VERBATIM)
add_custom_target(gomonets_docs ALL DEPENDS ${GOMONETS_CHANGELOG_GZ} ${GOMONETS_MAN_GZ})
install(FILES ${GOMONETS_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${GOMONETS_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The theme's icons come from the program's own icon file: 16 and 32 are its two images, 22 and
# 24 (a panel's sizes) the 16 x 16 scaled up pixel by pixel, the larger sizes the 32 x 32.
set(GOMONETS_ICON_SIZES 16 22 24 32 48 64 128 256)
set(GOMONETS_THEME_ICONS_DIR ${PROJECT_BINARY_DIR}/icons/hicolor)
add_executable(make_icon_png ${PROJECT_SOURCE_DIR}/app/icon/make_icon_png.cpp)
target_link_libraries(make_icon_png PRIVATE gomonets_common Qt6::Gui)
set(ThemeIcons)
foreach(Size IN LISTS GOMONETS_ICON_SIZES)
  set(Icon ${GOMONETS_THEME_ICONS_DIR}/${Size}x${Size}/apps/gomonets.png)
  list(APPEND ThemeIcons ${Icon})
  install(FILES ${Icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${Size}x${Size}/apps)
endforeach()
add_custom_command(OUTPUT ${ThemeIcons}
  COMMAND make_icon_png ${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico
          ${GOMONETS_THEME_ICONS_DIR} ${GOMONETS_ICON_SIZES}
  DEPENDS make_icon_png ${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico
  COMMENT "Drawing the theme icons from app/icon/gomonets.ico"
  VERBATIM)
add_custom_target(gomonets_theme_icons ALL DEPENDS ${ThemeIcons})

# The package's dependencies are what dpkg-shlibdeps finds the program linked against. Build
# the package from a release build: a sanitized one also depends on the sanitizer runtimes.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gomonets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Gomonets developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice intercom for a local network")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME gomonets)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GOMONETS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ALSA plugins carry the sound to PulseAudio or PipeWire on a desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2-plugins)
# CPack indents each line of it for the control file.
set(CPACK_PACKAGE_DESCRIPTION [[
Гомонец (Gomonets) lets everyone on a local network who has chosen the same
channel talk with each other. Each station sends its microphone, compressed as
GSM 06.10, in UDP datagrams to an IPv4 multicast group (the channel) on port
15382, and plays what every other station sends there. There is no server and
no call set-up.]])
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")
include(CPack)
