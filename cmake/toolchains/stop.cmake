# rastersnap_toolchain_missing(WHAT PACKAGE): the build needs WHAT, which
# PACKAGE brings. The checks go on past it, and
# rastersnap_toolchain_stop_if_missing(BUILD) then ends the configuration
# with one message naming everything missing and every package to install:
# one install, not one per configuration.
set(rastersnap_toolchain_needs "")
set(rastersnap_toolchain_packages "")
macro(rastersnap_toolchain_missing what package)
  list(APPEND rastersnap_toolchain_needs "${what}")
  list(APPEND rastersnap_toolchain_packages "${package}")
endmacro()

# After a toolchain file's fatal error CMake still enables the project's
# languages and reports a missing make program and a missing compiler as
# well, which points away from the packages that are missing. Both are given
# names here that nothing runs; they are not cached, so the next configure
# after the install finds the real ones.
macro(rastersnap_toolchain_stop_if_missing build)
  if(rastersnap_toolchain_needs)
    # "A", "A and B", "A, B and C".
    list(POP_BACK rastersnap_toolchain_needs rastersnap_toolchain_last)
    list(JOIN rastersnap_toolchain_needs ", " rastersnap_toolchain_text)
    if(rastersnap_toolchain_needs)
      string(APPEND rastersnap_toolchain_text " and ")
    endif()
    string(PREPEND rastersnap_toolchain_text "${build} needs ")
    string(APPEND rastersnap_toolchain_text "${rastersnap_toolchain_last}")
    list(REMOVE_DUPLICATES rastersnap_toolchain_packages)
    list(LENGTH rastersnap_toolchain_packages rastersnap_toolchain_count)
    if(rastersnap_toolchain_count GREATER 1)
      string(APPEND rastersnap_toolchain_text ". Install the packages")
    else()
      string(APPEND rastersnap_toolchain_text ". Install the package")
    endif()
    foreach(rastersnap_toolchain_package IN LISTS rastersnap_toolchain_packages)
      string(APPEND rastersnap_toolchain_text " ${rastersnap_toolchain_package}")
    endforeach()
    set(CMAKE_MAKE_PROGRAM not-used-the-configuration-stopped)
    set(CMAKE_C_COMPILER not-used-the-configuration-stopped)
    set(CMAKE_CXX_COMPILER not-used-the-configuration-stopped)
    message(FATAL_ERROR "${rastersnap_toolchain_text}.")
  endif()
endmacro()

# rastersnap_toolchain_need_make(): with a Makefile generator and no make,
# CMake's own error names neither make nor its package; this one does. A
# toolchain file is read before CMake looks for the build program.
macro(rastersnap_toolchain_need_make)
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND NOT CMAKE_MAKE_PROGRAM)
    find_program(rastersnap_make_program NAMES gmake make)
    if(NOT rastersnap_make_program)
      rastersnap_toolchain_missing("make (the program of CMake's generator ${CMAKE_GENERATOR})" make)
    endif()
  endif()
endmacro()
