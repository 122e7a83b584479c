set(cross_processor i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
