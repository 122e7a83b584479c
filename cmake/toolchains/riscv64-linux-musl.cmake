# Debian has riscv64's musl from Debian 13 on.
set(musl_gnu_triple riscv64-linux-gnu)
set(musl_triple riscv64-linux-musl)
set(musl_multiarch riscv64-linux-gnu)
set(musl_dpkg_arch riscv64)
set(musl_processor riscv64)
set(musl_qemu qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
