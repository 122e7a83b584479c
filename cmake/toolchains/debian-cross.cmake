# Cross build with Debian's cross compilers (g++-<triple>); the including
# file sets cross_triple, cross_processor and cross_qemu. Tests run under
# qemu's user-mode emulation with the cross sysroot as its library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(cross_qemu_path ${cross_qemu})
if(cross_qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_qemu_path} -L /usr/${cross_triple})
endif()
