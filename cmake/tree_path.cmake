# Included before project(). make takes a colon in a file name for a rule's
# own: with one in the path of the sources or of the build directory, every
# Makefile CMake writes stops make with "target pattern contains no '%'".
# The configuration stops here instead, naming Ninja, which takes it.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  foreach(rastersnap_tree_dir "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    if(rastersnap_tree_dir MATCHES ":")
      message(FATAL_ERROR "The path ${rastersnap_tree_dir} holds a colon, which make cannot take in a "
        "file name: use a path without one, or the generator Ninja (cmake -G Ninja, package ninja-build).")
    endif()
  endforeach()
endif()
