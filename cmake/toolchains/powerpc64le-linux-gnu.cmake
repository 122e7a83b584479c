set(cross_processor ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
