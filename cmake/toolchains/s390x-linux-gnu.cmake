# s390x is big-endian: the proof that images do not depend on byte order.
set(cross_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
