set(musl_processor riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
