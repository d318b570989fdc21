# Debian's hardening flags from dpkg-buildflags (every hardening feature on):
# fortified libc calls, stack protector, format checks, full RELRO and
# immediate binding. The optimisation and debug flags stay the build type's.
option(DIVARO_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
# Fortified calls need the optimiser: a Debug build (the sanitizer run) goes without.
if(NOT DIVARO_HARDENING OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (package dpkg-dev): building without the hardening flags")
  return()
endif()

function(divaro_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O[0-9sgz]?|g[0-9]*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

divaro_buildflags(CPPFLAGS cppflags)
divaro_buildflags(CXXFLAGS cxxflags)
divaro_buildflags(LDFLAGS ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
