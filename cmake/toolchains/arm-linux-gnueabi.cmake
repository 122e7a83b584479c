# Debian's armel compiler builds ARMv5TE with software floating point, which
# the Raspberry Pi 1 and Zero's ARMv6 runs, as every later 32-bit ARM does.
set(cross_processor armv5te)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
