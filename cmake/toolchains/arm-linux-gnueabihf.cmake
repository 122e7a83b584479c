set(cross_processor arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
