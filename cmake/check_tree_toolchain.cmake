cmake_minimum_required(VERSION 3.19)
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P check_tree_toolchain.cmake
# A build directory keeps its first toolchain file, or its having none
# (cmake/tree_toolchain.cmake). Each row configures a new tree once per
# step, in order; a step is a spelling of CMAKE_TOOLCHAIN_FILE and what
# the configuration must do.
#   keep        no -D: the cache's
#   none        -DCMAKE_TOOLCHAIN_FILE= (no toolchain file)
#   A           the toolchain file A, by its absolute path
#   A-source    A by its path relative to the source directory
#   A-link      a symbolic link to A
#   B           another toolchain file, of the same content as A
#   T-tree      T, a copy of A in the tree, by its name alone: CMake looks
#               in the build directory first
#   T-absolute  that copy by its absolute path
#   missing     a file that does not exist
# and then ok, cmake (an error of CMake's own, not this check's), or the
# message, @TREE@, @A@, @B@ and @T@ standing for the tree's and the files'
# paths.
set(rows
  "keep: ok | keep: ok"
  "keep: ok | A: The build directory @TREE@ was configured without a toolchain file and cannot take @A@: use a new build directory for another toolchain."
  "A: ok | keep: ok | A-source: ok | A-link: ok"
  "T-tree: ok | A: The build directory @TREE@ was configured with the toolchain file @T@ and cannot change to @A@: use a new build directory for another toolchain. | T-absolute: ok"
  "A: ok | B: The build directory @TREE@ was configured with the toolchain file @A@ and cannot change to @B@: use a new build directory for another toolchain. | keep: ok | B: The build directory @TREE@ was configured with the toolchain file @A@ and cannot change to @B@: use a new build directory for another toolchain."
  "A: ok | none: The build directory @TREE@ was configured with the toolchain file @A@ and cannot drop it: use a new build directory for another toolchain. | keep: ok"
  "missing: cmake | A: ok | B: The build directory @TREE@ was configured with the toolchain file @A@ and cannot change to @B@: use a new build directory for another toolchain.")

include(${CMAKE_CURRENT_LIST_DIR}/configure_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Toolchain files for this machine itself, which need no cross compiler.
set(A ${WORK_DIR}/a.cmake)
set(B ${WORK_DIR}/b.cmake)
file(WRITE ${A} "# this machine's own compiler\n")
file(WRITE ${B} "# this machine's own compiler\n")
file(CREATE_LINK ${A} ${WORK_DIR}/a-link.cmake SYMBOLIC)
file(RELATIVE_PATH A_source ${SOURCE_DIR} ${A})

set(failures "")
set(index 0)
foreach(row IN LISTS rows)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/tree-${index})
  file(MAKE_DIRECTORY ${tree})
  file(WRITE ${tree}/t.cmake "# this machine's own compiler\n")
  set(steps_done "")
  string(REGEX REPLACE " *\\| *" ";" steps "${row}")
  foreach(step IN LISTS steps)
    string(REGEX MATCH "^([^:]+): (.*)$" matched "${step}")
    set(spelling ${CMAKE_MATCH_1})
    set(expected ${CMAKE_MATCH_2})
    set(toolchain_keep "")
    set(toolchain_none -DCMAKE_TOOLCHAIN_FILE=)
    set(toolchain_A -DCMAKE_TOOLCHAIN_FILE=${A})
    set(toolchain_A-source -DCMAKE_TOOLCHAIN_FILE=${A_source})
    set(toolchain_A-link -DCMAKE_TOOLCHAIN_FILE=${WORK_DIR}/a-link.cmake)
    set(toolchain_B -DCMAKE_TOOLCHAIN_FILE=${B})
    set(toolchain_T-tree -DCMAKE_TOOLCHAIN_FILE=t.cmake)
    set(toolchain_T-absolute -DCMAKE_TOOLCHAIN_FILE=${tree}/t.cmake)
    set(toolchain_missing -DCMAKE_TOOLCHAIN_FILE=${WORK_DIR}/missing.cmake)
    if(NOT DEFINED toolchain_${spelling})
      message(FATAL_ERROR "row ${index}: no spelling ${spelling}")
    endif()
    rastersnap_configure(outcome -S ${SOURCE_DIR} -B ${tree} -G "${GENERATOR}" ${toolchain_${spelling}})
    string(REPLACE "@TREE@" "${tree}" expected "${expected}")
    string(REPLACE "@A@" "${A}" expected "${expected}")
    string(REPLACE "@B@" "${B}" expected "${expected}")
    string(REPLACE "@T@" "${tree}/t.cmake" expected "${expected}")
    if(expected STREQUAL "cmake")
      if(outcome STREQUAL "ok" OR outcome MATCHES "^The build directory ")
        set(expected "an error of CMake's own")
      else()
        set(expected "${outcome}")
      endif()
    endif()
    list(APPEND steps_done ${spelling})
    if(NOT outcome STREQUAL expected)
      list(JOIN steps_done ", then " steps_done)
      string(APPEND failures "row ${index}, ${steps_done}:\n  expected: ${expected}\n  got:      ${outcome}\n")
      break()
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "A build directory took another toolchain, or refused its own:\n${failures}")
endif()
list(LENGTH rows count)
message(STATUS "${count} build directories configured again: each kept its toolchain file, or its having none")
