# Sets rastersnap_target_processor to the processor the C++ compiler builds
# for, the first column of one of cmake/processors.table's rows, and "" for
# any other. The build keys on this, not on CMAKE_SYSTEM_PROCESSOR, which a native
# build takes from uname and so names the kernel's processor: Raspberry Pi OS
# 32-bit runs an arm64 kernel on the Pi 4 and 5, where uname says aarch64 and
# the compiler builds armhf. The compiler's predefined macros, with every flag
# the build passes it, say what it builds.
include(CheckCXXSourceCompiles)
include(${CMAKE_CURRENT_LIST_DIR}/processor_table.cmake)

function(rastersnap_find_target_processor)
  set(macros_x86_64 "defined(__x86_64__)")
  set(macros_i686 "defined(__i386__)")
  set(macros_aarch64 "defined(__aarch64__)")
  # Both 32-bit ARM compilers define __arm__; the floating-point ABI parts
  # them. arm passes floating point in VFP registers (armhf, and Raspberry
  # Pi OS 32-bit's ARMv6 hard-float), where the tree's NEON routine can be
  # built; armv5te is the soft-float ABI (Debian's armel, ARMv5TE), which
  # cannot use NEON at all.
  set(macros_arm "defined(__arm__) && !defined(__SOFTFP__)")
  set(macros_armv5te "defined(__arm__) && defined(__SOFTFP__)")
  set(macros_riscv64 "defined(__riscv) && __riscv_xlen == 64")
  set(macros_s390x "defined(__s390x__)")
  set(macros_ppc64le "defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)")
  set(macros_loongarch64 "defined(__loongarch__) && __loongarch_grlen == 64")
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  rastersnap_processor_list(processors)
  foreach(processor IN LISTS processors)
    if(NOT DEFINED macros_${processor})
      message(FATAL_ERROR "cmake/processors.table lists ${processor}; give its compiler's macros here")
    endif()
    check_cxx_source_compiles("#if !(${macros_${processor}})
#error not ${processor}
#endif
int main() { return 0; }" rastersnap_compiler_targets_${processor})
    if(rastersnap_compiler_targets_${processor})
      set(rastersnap_target_processor ${processor} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(rastersnap_target_processor "" PARENT_SCOPE)
endfunction()

rastersnap_find_target_processor()
# A toolchain file names the processor it is for; a compiler that builds
# for another (a wrong triple in the table, a file that includes the wrong
# row) stops here rather than in a board's loader.
if(DEFINED rastersnap_toolchain_processor AND
    NOT rastersnap_toolchain_processor STREQUAL rastersnap_target_processor)
  message(FATAL_ERROR "The toolchain file is for ${rastersnap_toolchain_processor}, "
    "but ${CMAKE_CXX_COMPILER} builds for '${rastersnap_target_processor}'")
endif()
