cmake_minimum_required(VERSION 3.19)
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_toolchain_stops.cmake
# A toolchain file that lacks several packages names them all in its one
# message, so that one install is enough. Each row configures a new tree
# with the toolchain file, its package files looked for under an empty
# directory (rastersnap_package_root) and, where the row says so, neither
# compilers nor make to be found: an empty PATH, which is all a toolchain
# file searches for programs, and no CMAKE_MAKE_PROGRAM.
#   toolchain file    | make | compilers (none, or this machine's) | message, @ROOT@ the empty directory
set(rows
  "arm-linux-musleabihf | given | none | The musl build for arm needs musl for armhf (@ROOT@/usr/lib/arm-linux-musleabihf/musl-gcc.specs is missing) and the compilers arm-linux-gnueabihf-g++ and arm-linux-gnueabihf-gcc. Install the packages musl-dev:armhf g++-arm-linux-gnueabihf."
  "riscv64-linux-musl   | given | none | The musl build for riscv64 needs musl for riscv64 (@ROOT@/usr/lib/riscv64-linux-musl/musl-gcc.specs is missing, and Debian has it from Debian 13 on) and the compilers riscv64-linux-gnu-g++ and riscv64-linux-gnu-gcc. Install the packages musl-dev:riscv64 g++-riscv64-linux-gnu."
  "x86_64-linux-musl    | none  | none | The musl build for x86_64 needs make (the program of CMake's generator Unix Makefiles), musl for amd64 (@ROOT@/usr/lib/x86_64-linux-musl/musl-gcc.specs is missing) and the compilers x86_64-linux-gnu-g++ and x86_64-linux-gnu-gcc. Install the packages make musl-dev g++."
  "x86_64-linux-musl    | given | host | The musl build for x86_64 needs musl for amd64 (@ROOT@/usr/lib/x86_64-linux-musl/musl-gcc.specs is missing) and the kernel's headers for amd64 (linux/fb.h and asm/). Install the packages musl-dev linux-libc-dev."
  "aarch64-linux-gnu    | given | none | The aarch64 build needs the compilers aarch64-linux-gnu-g++ and aarch64-linux-gnu-gcc. Install the package g++-aarch64-linux-gnu."
  "s390x-linux-gnu      | none  | none | The s390x build needs make (the program of CMake's generator Unix Makefiles) and the compilers s390x-linux-gnu-g++ and s390x-linux-gnu-gcc. Install the packages make g++-s390x-linux-gnu.")

include(${CMAKE_CURRENT_LIST_DIR}/configure_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/empty-root)
set(no_programs ${WORK_DIR}/empty-path)
file(MAKE_DIRECTORY ${root} ${no_programs})
# The row whose compilers are this machine's needs the x86-64 ones.
find_program(host_cxx x86_64-linux-gnu-g++)
find_program(host_cc x86_64-linux-gnu-gcc)

set(failures "")
set(index 0)
foreach(row IN LISTS rows)
  math(EXPR index "${index} + 1")
  string(REGEX REPLACE " *\\| *" ";" fields "${row}")
  list(POP_FRONT fields toolchain make compilers expected)
  string(REPLACE "@ROOT@" "${root}" expected "${expected}")
  set(arguments -S ${SOURCE_DIR} -B ${WORK_DIR}/tree-${index} -G "Unix Makefiles"
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake -Drastersnap_package_root=${root})
  if(make STREQUAL "given")
    # Never run: the configuration stops before it.
    list(APPEND arguments -DCMAKE_MAKE_PROGRAM=make)
  endif()
  set(environment "")
  if(compilers STREQUAL "none")
    set(environment -E env PATH=${no_programs} ${CMAKE_COMMAND})
  elseif(NOT host_cxx OR NOT host_cc)
    message(STATUS "left out, without x86_64-linux-gnu-g++ and -gcc here: ${toolchain} with this machine's compilers")
    continue()
  endif()
  rastersnap_configure(outcome ${environment} ${arguments})
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "${toolchain} (make ${make}, compilers ${compilers}):\n  expected: ${expected}\n  got:      ${outcome}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "A toolchain file did not name every missing package at once:\n${failures}")
endif()
list(LENGTH rows count)
message(STATUS "${count} toolchain configurations with packages missing: each named all of them in one message")
