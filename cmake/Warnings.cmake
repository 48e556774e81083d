# Warnings for the project's own sources. They are errors only where
# TOLVANE_WERROR asks for it (scripts/test.sh, CI): a user building a release
# with a newer or older compiler must not be stopped by a new warning.
option(TOLVANE_WERROR "Treat compiler warnings in the project's sources as errors" OFF)

function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TOLVANE_WERROR}>:-Werror>)
endfunction()
