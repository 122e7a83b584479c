// The shipped binary under valgrind's memcheck, on its success path and on
// every failure path: no invalid access, no uninitialised value, no leak.
#include <gtest/gtest.h>

#include <cstdlib>

#include "capture_harness.h"

namespace {

constexpr int memcheck_error = 99;

struct memcheck_case {
    const char* name;
    capture_setup setup;
    int status;
};

void PrintTo(const memcheck_case& c, std::ostream* os)
{
    *os << c.name;
}

const memcheck_case memcheck_cases[] = {
    {"captured_after_a_pan", {.geometry = "xres=37 yres=9 xres_virtual=40 yres_virtual=18 yoffset=9"}, 0},
    {"short_and_interrupted_writes", {.stdout_writes = "short:10 eintr short:1 pass"}, 0},
    {"device_missing", {.memory_size = 0}, 1},
    {"not_a_framebuffer", {.fail = "fixed"}, 2},
    {"variable_info_refused", {.fail = "variable"}, 3},
    {"pan_refused", {.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3", .fail = "pan"}, 3},
    {"mapping_refused", {.fail = "map"}, 4},
    {"length_overflows", {.geometry = "xres=4294967295 yres=4294967295 line_length=4294967295"}, 4},
    {"depth_16", {.geometry = "xres=5 yres=3 bits_per_pixel=16"}, 5},
    {"stdout_full", {.stdout_path = "/dev/full"}, 6},
    {"stdout_terminal", {.stdout_terminal = true}, 7},
    // Standard output is left open here: valgrind's own log would take its number.
    {"stderr_closed_device_moved", {.geometry = "xres=5 yres=3 bits_per_pixel=16", .closed = {2}}, 5},
};

class memcheck_test : public testing::TestWithParam<memcheck_case> {};

TEST_P(memcheck_test, runs_clean)
{
    if (std::system("command -v valgrind >/dev/null") != 0)
        GTEST_SKIP() << "valgrind is not installed";
    const memcheck_case& c = GetParam();
    capture_setup setup = c.setup;
    setup.wrapper = {"valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                     "--errors-for-leak-kinds=definite,indirect", "--log-file=@LOG@"};
    const capture_result r = run_capture(setup);
    EXPECT_NE(r.status, memcheck_error) << r.tool_log;
    EXPECT_EQ(r.status, c.status) << r.tool_log;
    EXPECT_NE(r.tool_log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << r.tool_log;
}

INSTANTIATE_TEST_SUITE_P(paths, memcheck_test, testing::ValuesIn(memcheck_cases),
                         [](const testing::TestParamInfo<memcheck_case>& info) { return info.param.name; });

} // namespace
