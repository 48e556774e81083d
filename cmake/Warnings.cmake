# Warnings for the project's own sources. They are errors only where
# TOLVANE_WERROR asks for it (scripts/test.sh, CI): a user building a release
# with a newer or older compiler must not be stopped by a new warning.
option(TOLVANE_WERROR "Treat compiler warnings in the project's sources as errors" OFF)

# GCC 12 at -O3 warns of overlapping copies inside std::string's own inlined
# code (GCC bug 105329), wherever a string is built from a literal and another
# string; the warning stays visible but stops no build.
set(TOLVANE_GCC12_FALSE_WARNINGS
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>)

function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TOLVANE_WERROR}>:-Werror>
    ${TOLVANE_GCC12_FALSE_WARNINGS})
endfunction()
