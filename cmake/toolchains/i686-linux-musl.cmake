set(musl_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
