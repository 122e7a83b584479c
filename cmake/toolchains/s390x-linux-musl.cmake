set(musl_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
