set(musl_processor ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
