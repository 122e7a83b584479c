# The programs the real-kernel boots put beside rastersnap in the virtual
# machine. Included from the top level, not from tests/, because tools/try-it
# and the 32-bit build of these boots (tests/kernel/CMakeLists.txt) build
# them without GoogleTest or BUILD_TESTING; static, since the machine has no
# C library, and built only when asked for.

# Sets modes, pans and paints the screen inside the machine.
add_executable(fbtool EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/fbtool.cpp)
# It paints colours by the tool's own reading of the colour description.
target_link_libraries(fbtool PRIVATE rastersnap_core)
target_include_directories(fbtool PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_options(fbtool PRIVATE -static)

# Names the shuffle routine the conversion chooses on the processor it runs
# on; the boots run it beside a 32-bit rastersnap.
add_tool_executable(which_routine ${CMAKE_CURRENT_LIST_DIR}/which_routine.cpp)
target_link_options(which_routine PRIVATE -static)
set_target_properties(which_routine PROPERTIES EXCLUDE_FROM_ALL ON OUTPUT_NAME which-routine)
