# rastersnap_toolchain_sysroot(ROOT QEMU QEMU_PATH), for the toolchain files:
# the target's libraries, headers and packages are looked for under ROOT
# alone, programs on this machine; QEMU_PATH names the variable that gets
# the path of qemu's user-mode emulator QEMU, qemu-user-static's QEMU-static
# or qemu-user's QEMU (after Debian 13), false where neither is installed or
# QEMU is empty (the processor needs none).
macro(rastersnap_toolchain_sysroot root qemu qemu_path)
  set(CMAKE_FIND_ROOT_PATH ${root})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  if(NOT "${qemu}" STREQUAL "")
    find_program(${qemu_path} NAMES ${qemu}-static ${qemu})
  endif()
endmacro()
