# rastersnap_toolchain_stop(TEXT...): ends the configuration with TEXT alone.
# After a toolchain file's fatal error CMake still enables the project's
# languages and reports a missing make program and a missing compiler as
# well, which points away from the package that is missing. Both are given
# names here that nothing runs; they are not cached, so the next configure
# after the install finds the real ones.
macro(rastersnap_toolchain_stop)
  set(CMAKE_MAKE_PROGRAM not-used-the-configuration-stopped)
  set(CMAKE_C_COMPILER not-used-the-configuration-stopped)
  set(CMAKE_CXX_COMPILER not-used-the-configuration-stopped)
  message(FATAL_ERROR ${ARGN})
endmacro()

# rastersnap_toolchain_need_make(): with a Makefile generator and no make,
# CMake's own error names neither make nor its package; this one does. A
# toolchain file is read before CMake looks for the build program.
macro(rastersnap_toolchain_need_make)
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND NOT CMAKE_MAKE_PROGRAM)
    find_program(rastersnap_make_program NAMES gmake make)
    if(NOT rastersnap_make_program)
      rastersnap_toolchain_stop("The build needs make, the program of CMake's generator "
        "${CMAKE_GENERATOR}. Install the package make.")
    endif()
  endif()
endmacro()
