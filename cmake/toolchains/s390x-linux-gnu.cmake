# s390x is big-endian: the proof that images do not depend on byte order.
set(cross_triple s390x-linux-gnu)
set(cross_processor s390x)
set(cross_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
