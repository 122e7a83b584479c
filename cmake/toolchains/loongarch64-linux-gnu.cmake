# 64-bit LoongArch (Debian's loong64), for boards such as the Loongson
# 3A5000 and 3A6000; its tests run under qemu-loongarch64. Debian's archive
# has the architecture from Debian 14 (testing, forky) on.
set(cross_processor loongarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
