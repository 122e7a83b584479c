cmake_minimum_required(VERSION 3.19)
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_tree_path.cmake
# A colon in the path of the sources or of the build directory stops the
# configuration at once where it would break the build later: with make
# (cmake/tree_path.cmake), and for the real-kernel boots' other trees
# (tests/kernel). Ninja's plain build takes it.
#   generator      | sources  | tests | message, @DIR@ the path with the colon
set(rows
  "Unix Makefiles | as given | off   | The path @DIR@ holds a colon, which make cannot take in a file name: use a path without one, or the generator Ninja (cmake -G Ninja, package ninja-build)."
  "Unix Makefiles | a link   | off   | The path @DIR@ holds a colon, which make cannot take in a file name: use a path without one, or the generator Ninja (cmake -G Ninja, package ninja-build)."
  "Ninja          | as given | off   | ok"
  "Ninja          | as given | on    | The real-kernel boots cannot be built in @DIR@, whose path holds a colon: use a path without one, or configure with -DRASTERSNAP_KERNEL_TESTS=OFF.")

include(${CMAKE_CURRENT_LIST_DIR}/configure_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(linked_sources ${WORK_DIR}/sources:link)
file(CREATE_LINK ${SOURCE_DIR} ${linked_sources} SYMBOLIC)
find_program(ninja NAMES ninja ninja-build)

set(failures "")
set(index 0)
foreach(row IN LISTS rows)
  math(EXPR index "${index} + 1")
  string(REGEX REPLACE " *\\| *" ";" fields "${row}")
  list(POP_FRONT fields generator sources tests expected)
  if(generator STREQUAL "Ninja" AND NOT ninja)
    message(STATUS "left out, without ninja here: row ${index}")
    continue()
  endif()
  if(sources STREQUAL "a link")
    set(source ${linked_sources})
    set(tree ${WORK_DIR}/tree-${index})
    set(dir ${linked_sources})
  else()
    set(source ${SOURCE_DIR})
    set(tree ${WORK_DIR}/tree:${index})
    set(dir ${tree})
  endif()
  set(arguments -S ${source} -B ${tree} -G "${generator}")
  if(generator STREQUAL "Ninja")
    # The boots' other trees are configured with their presets, in the
    # generator CMAKE_GENERATOR names: Ninja's, which would take the colon.
    set(arguments -E env CMAKE_GENERATOR=Ninja ${CMAKE_COMMAND} ${arguments} -DCMAKE_MAKE_PROGRAM=${ninja})
  endif()
  if(tests STREQUAL "on")
    list(APPEND arguments -DBUILD_TESTING=ON)
  endif()
  rastersnap_configure(outcome ${arguments})
  string(REPLACE "@DIR@" "${dir}" expected "${expected}")
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "row ${index} (${generator}, sources ${sources}, tests ${tests}):\n  expected: ${expected}\n  got:      ${outcome}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "A path with a colon was not refused where it breaks the build:\n${failures}")
endif()
message(STATUS "Paths with a colon: refused where they break the build, taken where they do not")
