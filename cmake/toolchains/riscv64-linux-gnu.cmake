# 64-bit RISC-V, for boards such as the VisionFive 2; its tests run under
# qemu-riscv64-static.
set(cross_triple riscv64-linux-gnu)
set(cross_processor riscv64)
set(cross_qemu qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
