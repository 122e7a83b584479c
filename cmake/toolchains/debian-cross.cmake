# Cross build with Debian's cross compilers (g++-<triple>); the including
# file sets cross_processor, whose row of cmake/processors.table gives the
# triple, the machine name and qemu's emulator. Tests run under qemu's
# user-mode emulation with the cross sysroot as its library prefix.
include(${CMAKE_CURRENT_LIST_DIR}/../processor_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/stop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
rastersnap_processor_row(${cross_processor} cross)
set(rastersnap_toolchain_processor ${cross_processor})
rastersnap_toolchain_need_make()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_machine})
find_program(cross_cxx ${cross_triple}-g++)
find_program(cross_cc ${cross_triple}-gcc)
if(NOT cross_cxx OR NOT cross_cc)
  rastersnap_toolchain_missing("the compilers ${cross_triple}-g++ and ${cross_triple}-gcc" g++-${cross_triple})
endif()
rastersnap_toolchain_stop_if_missing("The ${cross_processor} build")
set(CMAKE_C_COMPILER ${cross_cc})
set(CMAKE_CXX_COMPILER ${cross_cxx})
rastersnap_toolchain_sysroot(/usr/${cross_triple} "${cross_qemu}" cross_qemu_path)
if(cross_qemu_path)
  # The loader searches the multiarch directories first, which the
  # sysroot has none of: where this machine has the board's own libc6
  # (check-package needs it), it would load that libc beside the sysroot's
  # loader of another version (on ppc64el: "stack smashing detected").
  # /lib, searched first, is the sysroot's under -L.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu_path} -L /usr/${cross_triple} -E LD_LIBRARY_PATH=/lib)
endif()
