# Debian's hardening flags (what `DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags` gives on Debian 12) for every optimised build, so the
# programs in the packages and those the tests and benchmarks run are built
# alike: a stack protector, fortified libc calls, a read-only relocation table
# bound at start-up, and position-independent executables.
#
# Not in sanitizer or fuzz builds: the sanitizers bring their own checks and
# replace the fortified calls. _FORTIFY_SOURCE needs optimisation, so Debug
# builds go without it.
option(TOLVANE_HARDENING "Build optimised programs with Debian's hardening flags" ON)

if(TOLVANE_HARDENING AND NOT TOLVANE_SANITIZE AND NOT TOLVANE_BUILD_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(OUTPUT_VARIABLE pie_problem LANGUAGES C CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(WARNING "the linker cannot make position-independent executables: ${pie_problem}")
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  set(optimised "$<NOT:$<CONFIG:Debug>>")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_compile_options($<${optimised}:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# No build path in the programs: the journal's CODE_FILE (from __FILE__) and
# the debug information name the sources relative to the top folder, and the
# build folder's generated files relative to it, as Debian's build flags have
# it (-ffile-prefix-map), so the packages are the same wherever they were
# built. A debugger finds the sources with `directory` set to the top folder.
# The compilation folder itself (the debug information's comp_dir) is the
# build folder without its slash: mapped to "." first, since GCC takes the
# last matching map and the two after it must win for every file.
add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=.
                    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
