# Included before project(): a build directory keeps the toolchain file it
# was first configured with, or its having none. CMake reads the toolchain
# file only when it first looks at the target system; configured again with
# another, it goes on building for the first and merely warns that
# CMAKE_TOOLCHAIN_FILE was not used, so a tree made for musl would quietly
# give a musl binary to a glibc command. Such a configuration stops here.

# The file CMake reads for a CMAKE_TOOLCHAIN_FILE of FILE: a relative one is
# looked for in the build directory first, then in the source directory.
# Links resolved, so that every spelling of one file compares equal.
function(rastersnap_toolchain_path file variable)
  set(path "")
  if(NOT file STREQUAL "")
    if(IS_ABSOLUTE "${file}")
      set(path "${file}")
    elseif(EXISTS "${CMAKE_BINARY_DIR}/${file}")
      set(path "${CMAKE_BINARY_DIR}/${file}")
    else()
      set(path "${CMAKE_SOURCE_DIR}/${file}")
    endif()
    get_filename_component(path "${path}" REALPATH)
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

rastersnap_toolchain_path("${CMAKE_TOOLCHAIN_FILE}" rastersnap_asked_toolchain)
if(NOT DEFINED CACHE{RASTERSNAP_TREE_TOOLCHAIN})
  # A file that is not there fixes nothing: CMake stops on it before it
  # looks at the system, and the next configuration may name the right one.
  if(rastersnap_asked_toolchain STREQUAL "" OR EXISTS "${rastersnap_asked_toolchain}")
    set(RASTERSNAP_TREE_TOOLCHAIN "${rastersnap_asked_toolchain}" CACHE INTERNAL
      "The toolchain file the build directory was configured with, empty for none")
  endif()
elseif(NOT rastersnap_asked_toolchain STREQUAL "$CACHE{RASTERSNAP_TREE_TOOLCHAIN}")
  set(rastersnap_tree_toolchain "$CACHE{RASTERSNAP_TREE_TOOLCHAIN}")
  # The cache is saved even after this error: it must still name the
  # toolchain in use, or the next configuration without -D would stop too.
  if(rastersnap_tree_toolchain STREQUAL "")
    unset(CMAKE_TOOLCHAIN_FILE CACHE)
    set(rastersnap_configured "without a toolchain file and cannot take ${rastersnap_asked_toolchain}")
  else()
    set(CMAKE_TOOLCHAIN_FILE "${rastersnap_tree_toolchain}" CACHE FILEPATH "The CMake toolchain file" FORCE)
    set(rastersnap_configured "with the toolchain file ${rastersnap_tree_toolchain} and cannot")
    if(rastersnap_asked_toolchain STREQUAL "")
      string(APPEND rastersnap_configured " drop it")
    else()
      string(APPEND rastersnap_configured " change to ${rastersnap_asked_toolchain}")
    endif()
  endif()
  message(FATAL_ERROR "The build directory ${CMAKE_BINARY_DIR} was configured ${rastersnap_configured}: "
    "use a new build directory for another toolchain.")
endif()
