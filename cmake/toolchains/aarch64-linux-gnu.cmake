set(cross_triple aarch64-linux-gnu)
set(cross_processor aarch64)
set(cross_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
