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
