# What a Windows user installs (cross build): cpack makes a ZIP and an NSIS installer (Debian's
# nsis: makensis) of the same tree. The program goes into bin\ and its page into
# share\gomonets\, so that the window's link, an address relative to the program's directory,
# finds the page as it does on Linux.
set(GOMONETS_WINDOWS_PAGE_DIR share/gomonets)

# The program's target is made after this file is read: install it once all is read.
function(gomonets_install_windows_program)
  if(TARGET gomonets)
    install(TARGETS gomonets RUNTIME DESTINATION bin)
  else()
    message(STATUS "No gomonets target: the Windows packages hold no program")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL gomonets_install_windows_program)

# Plain texts with the line ends that every Windows editor shows.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
        DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/gomonets-windows.html DESTINATION ${GOMONETS_WINDOWS_PAGE_DIR}
        RENAME gomonets.html)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(WindowsArch win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # A 64-bit installer for the 64-bit program: it runs where the program runs (and under
  # wine64 alone).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
else()
  set(WindowsArch win32)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
  set(CPACK_NSIS_DEFINES "Unicode true")
endif()

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME gomonets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Gomonets developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voice intercom for a local network")
set(CPACK_PACKAGE_FILE_NAME gomonets-${PROJECT_VERSION}-${WindowsArch})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Gomonets)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Gomonets)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
# strip writes the time of its run into a program's header, and cpack strips the zip's and the
# installer's copies apart: one time for both (SOURCE_DATE_EPOCH's, where the build has one),
# so that they are the same file.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(GomonetsPackageEpoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP GomonetsPackageEpoch "%s" UTC)
endif()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/CPackOptions.cmake
     "set(ENV{SOURCE_DATE_EPOCH} ${GomonetsPackageEpoch})\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackOptions.cmake)
set(CPACK_VERBATIM_VARIABLES ON) # the NSIS commands below keep their backslashes

# The installer, in Russian (packaging/windows/NSIS.template.in, in place of cpack's English
# one): a Start-menu folder "Гомонец" with the entries "Гомонец" for bin\gomonets.exe and
# "Удалить Гомонец", an uninstaller, and a finish page that offers to start the program. Its
# texts are Unicode (both targets above; the script is UTF-8), so the Cyrillic names come out
# whole on any code page.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_PACKAGE_EXECUTABLES gomonets "Гомонец")
set(CPACK_NSIS_PACKAGE_NAME "Гомонец")
set(CPACK_NSIS_DISPLAY_NAME "Гомонец")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/icon/gomonets.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\gomonets.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The settings file is %WINDIR%\gomonets.INI, which only an administrator may create. The
# installer, run as one, creates it (empty: every setting at its default) and lets the
# machine's users write it, so that the program keeps its settings there for everyone, as the
# 64-bit program, which Windows does not virtualise, can do no other way. An uninstall keeps it.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [[
  IfFileExists "$WINDIR\gomonets.INI" +3 0
    FileOpen $0 "$WINDIR\gomonets.INI" w
    FileClose $0
  nsExec::Exec '"$SYSDIR\icacls.exe" "$WINDIR\gomonets.INI" /grant *S-1-5-32-545:M'
  Pop $0
]])
include(CPack)
