# 64-bit RISC-V, for boards such as the VisionFive 2; its tests run under
# qemu-riscv64-static.
set(cross_processor riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
