set(musl_processor loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
