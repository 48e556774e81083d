# The floors of the house: each source folder is one library that links only
# the floors below it. A floor's headers are reachable only through its own
# include directory, which holds nothing but a link to that one folder, so an
# include that points up or sideways ("app/..." from device/) fails to compile
# instead of waiting for a reviewer. The source root is never an include
# directory of a product library.

set(TOLVANE_FLOORS_DIR ${CMAKE_BINARY_DIR}/floors)

# Puts <folder>/ (and nothing else of the sources) on target's include path.
function(tolvane_floor_include target scope folder)
  set(dir ${TOLVANE_FLOORS_DIR}/${folder})
  if(NOT EXISTS ${dir}/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# tolvane_floor(<folder> [LINKS <lower floors and packages>...])
# The library tolvane_<folder> from <folder>/*.cpp (not its subfolders).
function(tolvane_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 floor "" "" "LINKS")
  set(target tolvane_${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  tolvane_floor_include(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC ${floor_LINKS})
  tolvane_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY TOLVANE_PRODUCT_LIBRARIES ${target})
endfunction()
