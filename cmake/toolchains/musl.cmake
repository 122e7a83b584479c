# A static rastersnap on musl, for boards that do not run glibc (OpenWrt,
# Alpine, Buildroot): Debian's g++ for the processor (native or cross) with
# Debian's musl (musl-dev, musl-dev:ARCH). The including file sets
#   musl_processor     the processor, whose row of cmake/processors.table
#                      gives its compiler's triple, where Debian keeps its
#                      musl, its Debian architecture and multiarch name, its
#                      machine name and qemu's emulator (musl_row_*)
#   musl_link_flags    (optional) link flags of that processor alone
#   musl_qemu_cpu      (optional) the CPU model qemu runs the binary's
#                      checks on: the oldest core the binary is for
#
# No glibc header or object may reach the binary: -nostdinc drops every
# default include directory, and only libstdc++'s headers (none of its
# library: the tool needs nothing of its runtime), gcc's own headers, musl's,
# and a directory of the kernel's linux/, asm/ and asm-generic/ alone are
# searched. The link goes through gcc, not g++, so that libstdc++ is never
# on it, with musl's specs, which search only musl's and gcc's libraries.
#
# The binary is static and not position-independent: Debian 12's musl specs
# have no static-pie start file, and a release must be the same whichever
# Debian built it; a static non-PIE binary also has nothing to relocate when
# it starts. Segments are aligned to the largest page size the processor's
# kernels use (musl_link_flags of the including file where the linker's
# default is smaller), so that arm64 and armhf binaries load on kernels with
# 16 KiB or 64 KiB pages.
include(${CMAKE_CURRENT_LIST_DIR}/../processor_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/stop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
rastersnap_processor_row(${musl_processor} musl_row)
set(rastersnap_toolchain_processor ${musl_processor})
rastersnap_toolchain_need_make()
set(musl_gnu_triple ${musl_row_triple})
set(musl_triple ${musl_row_musl})
set(musl_multiarch ${musl_row_multiarch})
set(musl_dpkg_arch ${musl_row_debian})
set(musl_qemu ${musl_row_qemu})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${musl_row_machine})
set(RASTERSNAP_MUSL ON)

if(musl_dpkg_arch STREQUAL "amd64")
  set(musl_package musl-dev)
  set(gxx_package g++)
  set(headers_package linux-libc-dev)
else()
  set(musl_package musl-dev:${musl_dpkg_arch})
  string(REPLACE "_" "-" gxx_package g++-${musl_gnu_triple})
  set(headers_package linux-libc-dev-${musl_dpkg_arch}-cross)
endif()
# The packages' files are looked for under /; the check of the message
# that names them (cmake/check_toolchain_stops.cmake) looks under an empty
# directory, where every one is missing.
set(musl_root "${rastersnap_package_root}")
set(musl_lib ${musl_root}/usr/lib/${musl_triple})
set(musl_include ${musl_root}/usr/include/${musl_triple})
foreach(file ${musl_lib}/musl-gcc.specs ${musl_lib}/libc.a ${musl_include}/stdio.h)
  if(NOT EXISTS ${file})
    set(note "")
    if(musl_row_since GREATER 12)
      set(note ", and Debian has it from Debian ${musl_row_since} on")
    endif()
    rastersnap_toolchain_missing("musl for ${musl_dpkg_arch} (${file} is missing${note})" ${musl_package})
    break()
  endif()
endforeach()

find_program(musl_cxx ${musl_gnu_triple}-g++)
find_program(musl_cc ${musl_gnu_triple}-gcc)
if(NOT musl_cxx OR NOT musl_cc)
  # The compiler's package brings the kernel's headers too.
  rastersnap_toolchain_missing("the compilers ${musl_gnu_triple}-g++ and ${musl_gnu_triple}-gcc" ${gxx_package})
else()
  # libstdc++'s header directories, as the compiler searches them itself.
  execute_process(COMMAND ${musl_cxx} -xc++ -E -v /dev/null
    OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE failed)
  execute_process(COMMAND ${musl_cxx} -print-file-name=include
    OUTPUT_VARIABLE musl_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "#include <\\.\\.\\.> search starts here:\n(.*)\nEnd of search list" search "${search}")
  string(REGEX REPLACE "[\n ]+" ";" search "${CMAKE_MATCH_1}")
  set(musl_cxx_include "")
  foreach(dir IN LISTS search)
    if(dir MATCHES "/c\\+\\+/[0-9]+(/|$)")
      get_filename_component(dir ${dir} REALPATH)
      list(APPEND musl_cxx_include ${dir})
    endif()
  endforeach()
  if(failed OR NOT musl_cxx_include OR NOT EXISTS ${musl_gcc_include}/stddef.h)
    rastersnap_toolchain_missing("libstdc++'s and gcc's headers for ${musl_cxx}" ${gxx_package})
  endif()

  # The kernel's headers: a cross compiler's own copy, or the native
  # linux-libc-dev with its per-architecture asm/.
  set(kernel_dirs "")
  foreach(base ${musl_root}/usr/${musl_gnu_triple}/include ${musl_root}/usr/include)
    set(asm "")
    foreach(candidate ${base}/asm ${base}/${musl_gnu_triple}/asm ${musl_root}/usr/include/${musl_multiarch}/asm)
      if(EXISTS ${candidate}/ioctl.h)
        set(asm ${candidate})
        break()
      endif()
    endforeach()
    if(asm AND EXISTS ${base}/linux/fb.h AND EXISTS ${base}/asm-generic/ioctl.h)
      set(kernel_dirs ${base}/linux ${asm} ${base}/asm-generic)
      break()
    endif()
  endforeach()
  if(NOT kernel_dirs)
    rastersnap_toolchain_missing("the kernel's headers for ${musl_dpkg_arch} (linux/fb.h and asm/)" ${headers_package})
  endif()
endif()
rastersnap_toolchain_stop_if_missing("The musl build for ${musl_processor}")
set(CMAKE_CXX_COMPILER ${musl_cxx})

# Only linux/, asm/ and asm-generic/: the rest of the directories they live
# in are glibc's.
set(musl_kernel_include ${CMAKE_BINARY_DIR}/kernel-headers)
file(MAKE_DIRECTORY ${musl_kernel_include})
foreach(dir IN LISTS kernel_dirs)
  get_filename_component(name ${dir} NAME)
  if(NOT IS_SYMLINK ${musl_kernel_include}/${name})
    file(CREATE_LINK ${dir} ${musl_kernel_include}/${name} SYMBOLIC)
  endif()
endforeach()

# A command line's words, quoted for the shell: kernel-headers/ is in the
# build tree, whose path may hold a space.
set(musl_compile_flags -nostdinc)
foreach(dir IN LISTS musl_cxx_include musl_gcc_include musl_include musl_kernel_include)
  list(APPEND musl_compile_flags -isystem "'${dir}'")
endforeach()
# libstdc++'s headers were configured for glibc and test its version;
# musl is no glibc of any version.
list(APPEND musl_compile_flags "'-D__GLIBC_PREREQ(major,minor)=0'" -fno-pie)
list(JOIN musl_compile_flags " " musl_compile_flags)
set(CMAKE_CXX_FLAGS_INIT "${musl_compile_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${musl_lib}/musl-gcc.specs -static -s ${musl_link_flags}")
# Flags given on the command line (-DCMAKE_CXX_FLAGS=-Os) would replace
# these, and the compiler would find glibc's headers; they are added instead.
foreach(kind CXX EXE_LINKER)
  if(DEFINED CACHE{CMAKE_${kind}_FLAGS} AND NOT "$CACHE{CMAKE_${kind}_FLAGS}" MATCHES "(-nostdinc|musl-gcc\\.specs)")
    set(CMAKE_${kind}_FLAGS "${CMAKE_${kind}_FLAGS_INIT} $CACHE{CMAKE_${kind}_FLAGS}" CACHE STRING
      "Flags for the musl build, the toolchain's first" FORCE)
  endif()
endforeach()
set(CMAKE_CXX_LINK_EXECUTABLE
  "${musl_cc} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

rastersnap_toolchain_sysroot(${musl_lib} "${musl_qemu}" musl_qemu_path)
if(musl_qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${musl_qemu_path})
  if(musl_qemu_cpu)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${musl_qemu_cpu})
  endif()
endif()
