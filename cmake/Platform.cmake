# The build's one table of implementations: for each system and each bundle, which folder of
# each platform service (platform/<service>/<implementation>/) the bundle takes. A service's
# CMakeLists declares every implementation it has once; the build makes those that the table
# names for the system it builds for, and the tests of the same ones (tests/platform/).

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(GOMONETS_SYSTEM Linux)
  # The folder beside the shared code and tests that holds one system's own.
  set(GOMONETS_SYSTEM_FOLDER linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(GOMONETS_SYSTEM Windows)
  set(GOMONETS_SYSTEM_FOLDER win32)
else()
  message(FATAL_ERROR "The implementation table has no row for ${CMAKE_SYSTEM_NAME}")
endif()

# The program links the real bundle; the component tests link the sim bundle, whose simulated
# devices, sockets, message box and timers sit beside the real implementations of the services
# that need no simulation. "real" for the Linux wave service is the program's choice between
# the sound server and ALSA (platform/wave/CMakeLists.txt names its object libraries).
set(GOMONETS_PLATFORM_SERVICES messages msgbox forms placement profile sockets timers wave)
#                                   messages msgbox forms placement profile sockets timers wave
set(GomonetsPlatform_Linux_real     qt       qt     qt    qt        posix   posix   qt     real)
set(GomonetsPlatform_Linux_sim      qt       sim    qt    qt        posix   sim     sim    sim)
set(GomonetsPlatform_Windows_real   win32    win32  win32 win32     win32   win32   win32  win32)
set(GomonetsPlatform_Windows_sim    win32    sim    win32 win32     win32   sim     sim    sim)

# What a bundle carries besides one implementation of each service.
set(GomonetsPlatformExtra_sim platform_sim_log)

set(GOMONETS_PLATFORM_BUNDLES real)
if(GOMONETS_TESTS)
  list(APPEND GOMONETS_PLATFORM_BUNDLES sim)
endif()

# What else one system's build holds: the Windows program's resources; the benchmarks, which
# measure the Linux services.
set(GOMONETS_SYSTEM_FOLDERS)
if(GOMONETS_SYSTEM STREQUAL "Windows")
  list(APPEND GOMONETS_SYSTEM_FOLDERS app/win32/resources)
elseif(GOMONETS_BENCH)
  list(APPEND GOMONETS_SYSTEM_FOLDERS bench)
endif()

# gomonets_platform_choice(VAR SERVICE BUNDLE): the implementation that BUNDLE takes of SERVICE.
function(gomonets_platform_choice VAR SERVICE BUNDLE)
  list(FIND GOMONETS_PLATFORM_SERVICES ${SERVICE} Column)
  if(Column LESS 0)
    message(FATAL_ERROR "No platform service ${SERVICE} in the implementation table")
  endif()
  list(GET GomonetsPlatform_${GOMONETS_SYSTEM}_${BUNDLE} ${Column} Impl)
  set(${VAR} ${Impl} PARENT_SCOPE)
endfunction()

# gomonets_platform_implementations(VAR SERVICE): every implementation of SERVICE that the
# bundles built here take.
function(gomonets_platform_implementations VAR SERVICE)
  set(Impls)
  foreach(Bundle IN LISTS GOMONETS_PLATFORM_BUNDLES)
    gomonets_platform_choice(Impl ${SERVICE} ${Bundle})
    list(APPEND Impls ${Impl})
  endforeach()
  list(REMOVE_DUPLICATES Impls)
  set(${VAR} ${Impls} PARENT_SCOPE)
endfunction()

# gomonets_platform_implementation(SERVICE IMPL SOURCES... [LIBS libs...]): the object library
# platform_<SERVICE>_<IMPL>, made when a bundle built here takes it.
function(gomonets_platform_implementation SERVICE IMPL)
  cmake_parse_arguments(I "" "" "LIBS" ${ARGN})
  gomonets_platform_implementations(Impls ${SERVICE})
  if(NOT IMPL IN_LIST Impls)
    return()
  endif()
  add_library(platform_${SERVICE}_${IMPL} OBJECT ${I_UNPARSED_ARGUMENTS})
  target_link_libraries(platform_${SERVICE}_${IMPL} PUBLIC gomonets_common ${I_LIBS})
endfunction()

# gomonets_platform_bundle(NAME IMPLEMENTATION...): an interface target that brings the objects
# and the usage requirements of each implementation (an object library), so that a program
# links the whole of each and no link line depends on its order.
function(gomonets_platform_bundle NAME)
  add_library(${NAME} INTERFACE)
  foreach(impl ${ARGN})
    target_link_libraries(${NAME} INTERFACE ${impl} $<TARGET_OBJECTS:${impl}>)
  endforeach()
endfunction()

# gomonets_platform_bundles(): platform_<bundle> for each bundle built here, as the table says.
# An implementation made of several object libraries lists them in GOMONETS_<SERVICE>_<IMPL>;
# any other is platform_<service>_<impl>.
function(gomonets_platform_bundles)
  foreach(Bundle IN LISTS GOMONETS_PLATFORM_BUNDLES)
    set(Members ${GomonetsPlatformExtra_${Bundle}})
    foreach(Service IN LISTS GOMONETS_PLATFORM_SERVICES)
      gomonets_platform_choice(Impl ${Service} ${Bundle})
      string(TOUPPER "GOMONETS_${Service}_${Impl}" Parts)
      if(DEFINED ${Parts})
        list(APPEND Members ${${Parts}})
      else()
        list(APPEND Members platform_${Service}_${Impl})
      endif()
    endforeach()
    gomonets_platform_bundle(platform_${Bundle} ${Members})
  endforeach()
endfunction()
