# The readelf that the checks of a binary run (build_checks.cmake,
# tests/musl): the one CMake found beside the compiler, else the one on PATH.
if(CMAKE_READELF)
  set(readelf ${CMAKE_READELF})
else()
  set(readelf readelf)
endif()
