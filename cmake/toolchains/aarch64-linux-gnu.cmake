set(cross_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
