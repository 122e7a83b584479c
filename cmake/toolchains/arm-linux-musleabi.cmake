set(musl_processor armv5te)
# As arm-linux-musleabihf.cmake: aligned to the 64 KiB pages of the 64-bit
# kernels that run 32-bit programs.
set(musl_link_flags -Wl,-z,max-page-size=0x10000)
# The Raspberry Pi 1 and Zero's core, the oldest this binary is made for.
set(musl_qemu_cpu arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
