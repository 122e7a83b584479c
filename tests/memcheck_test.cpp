// The shipped binary under valgrind's memcheck, over every run the capture
// tests check (their one table): no invalid access, no uninitialised value,
// no leak, and the status the row expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "capture_cases.h"
#include "capture_harness.h"

namespace {

constexpr int memcheck_error = 99;

// Why a row cannot be run under valgrind, or nullptr.
const char* not_under_valgrind(const capture_setup& setup)
{
    if (std::find(setup.closed.begin(), setup.closed.end(), 1) != setup.closed.end())
        return "valgrind's log takes the number of the closed standard output, and the image goes into it";
    return nullptr;
}

class memcheck_test : public testing::TestWithParam<status_case> {};

TEST_P(memcheck_test, runs_clean)
{
    if (std::system("command -v valgrind >/dev/null") != 0)
        GTEST_SKIP() << "valgrind is not installed";
    const status_case& c = GetParam();
    if (const char* why = not_under_valgrind(c.setup))
        GTEST_SKIP() << why;
    capture_setup setup = c.setup;
    setup.wrapper = {"valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                     "--errors-for-leak-kinds=definite,indirect", "--log-file=@LOG@"};
    const capture_result r = run_capture(setup);
    EXPECT_NE(r.status, memcheck_error) << r.tool_log;
    EXPECT_EQ(r.status, c.status) << r.tool_log;
    EXPECT_EQ(r.signal, c.signal) << r.tool_log;
    EXPECT_NE(r.tool_log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << r.tool_log;
}

INSTANTIATE_TEST_SUITE_P(runs, memcheck_test, testing::ValuesIn(status_cases()),
                         [](const testing::TestParamInfo<status_case>& info) { return info.param.name; });

} // namespace
