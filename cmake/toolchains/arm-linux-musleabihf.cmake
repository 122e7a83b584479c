set(musl_processor arm)
# The 32-bit ARM linker aligns segments to 4 KiB; a 64-bit kernel with 16 KiB
# or 64 KiB pages (the Raspberry Pi 5's) runs 32-bit programs only when
# they are aligned to its page, as arm64's are by default.
set(musl_link_flags -Wl,-z,max-page-size=0x10000)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
