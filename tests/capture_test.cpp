#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture_harness.h"

namespace {

using lines = std::vector<std::string>;

const char open_message[] = "Error: cannot open framebuffer device.\n";
const char fixed_message[] = "Error reading fixed information.\n";
const char variable_message[] = "Error reading variable information.\n";
const char map_message[] = "Error: failed to map framebuffer device to memory.\n";
const char depth_message[] = "Error: not a 32 bit framebuffer.\n";
const char write_message[] = "Error: failed to write image.\n";
const char terminal_message[] = "Error: will not write an image to a terminal.\n";

lines matching(const lines& log, const std::string& prefix)
{
    lines found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

struct status_case {
    const char* name;
    capture_setup setup;
    int status;
    const char* err;
    // What reached standard output; unset where nothing that reaches it can
    // be read back (/dev/full, a closed descriptor).
    std::optional<std::string> out = "";
};

void PrintTo(const status_case& c, std::ostream* os)
{
    *os << c.name;
}

// The default screen, and one whose image fits the output buffer, so that
// it leaves in a single write.
const std::string small_image = expected_image(5, 3, 20);
const char one_buffer_screen[] = "xres=150 yres=150";
constexpr uint64_t one_buffer_memory = 150 * 150 * 4;
const std::string one_buffer_image = expected_image(150, 150, 600);
// An image that takes three output buffers (128 KiB each), so that a write
// can come back short in the first buffer, a later one and the last.
constexpr uint64_t output_buffer = 128 * 1024;
const char three_buffer_screen[] = "xres=300 yres=300";
constexpr uint64_t three_buffer_memory = 300 * 300 * 4;
const std::string three_buffer_image = expected_image(300, 300, 1200);

const status_case status_cases[] = {
    {"screen_at_origin", {}, 0, "", small_image},
    {"arguments_are_ignored", capture_setup{.arguments = {"--help", "-o", "file", "/dev/fb1"}}, 0, "", small_image},
    {"device_missing", capture_setup{.memory_size = 0}, 1, open_message},
    {"open_refused", capture_setup{.fail = "open"}, 1, open_message},
    {"device_only_readable", capture_setup{.read_only_device = true}, 1, open_message},
    {"not_a_framebuffer", capture_setup{.fail = "fixed"}, 2, fixed_message},
    {"variable_info_refused", capture_setup{.fail = "variable"}, 3, variable_message},
    {"pan_refused", capture_setup{.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3", .fail = "pan"}, 3,
     variable_message},
    {"mapping_refused", capture_setup{.fail = "map"}, 4, map_message},
    {"screen_larger_than_memory", capture_setup{.geometry = "xres=1024 yres=4", .memory_size = 12288}, 4, map_message},
    {"length_overflows", capture_setup{.geometry = "xres=4294967295 yres=4294967295 line_length=4294967295"}, 4,
     map_message},
    {"depth_16_mapped_then_refused", capture_setup{.geometry = "xres=5 yres=3 bits_per_pixel=16"}, 5, depth_message},
    {"depth_16_unmappable", capture_setup{.geometry = "xres=5 yres=3 bits_per_pixel=16", .fail = "map"}, 4,
     map_message},
    {"depth_24", capture_setup{.geometry = "xres=5 yres=3 bits_per_pixel=24"}, 5, depth_message},
    // Four whole bytes and more: not 32 bits either.
    {"depth_33", capture_setup{.geometry = "xres=5 yres=3 bits_per_pixel=33"}, 5, depth_message},
    {"depth_39", capture_setup{.geometry = "xres=5 yres=3 bits_per_pixel=39"}, 5, depth_message},
    // Sizes from 2^31 up stay unsigned in the header; with the other side
    // 0 the image is the header alone.
    {"height_of_2_to_the_31", capture_setup{.geometry = "xres=0 yres=2147483648"}, 0, "",
     "P6\n0 2147483648\n255\n"},
    {"largest_width", capture_setup{.geometry = "xres=4294967295 yres=0"}, 0, "", "P6\n4294967295 0\n255\n"},
    {"stdout_full", capture_setup{.stdout_path = "/dev/full"}, 6, write_message, std::nullopt},
    {"stdout_read_only", capture_setup{.stdout_read_only = true}, 6, write_message},
    {"stdout_closed", capture_setup{.closed = {1}}, 6, write_message, std::nullopt},
    // The first write comes back short and the next one fails: the part
    // that was taken is not the whole image.
    {"stdout_reader_takes_part_then_leaves",
     capture_setup{.geometry = one_buffer_screen, .memory_size = one_buffer_memory, .pipe_reader_bytes = 100,
                   .sigpipe_ignored = true},
     6, write_message, one_buffer_image.substr(0, 100)},
    {"stdout_file_size_limit_reached",
     capture_setup{.geometry = one_buffer_screen, .memory_size = one_buffer_memory, .file_size_limit = 32768}, 6,
     write_message, one_buffer_image.substr(0, 32768)},
    // Writes that come back short or interrupted before later ones succeed,
    // as a slow reader or a signal leaves them: the image goes on from the
    // first byte not taken, whole and once.
    {"stdout_short_writes_then_success",
     capture_setup{.geometry = three_buffer_screen,
                   .memory_size = three_buffer_memory,
                   .stdout_writes = "short:100 short:1 pass short:65536 short:3 pass short:4000"},
     0, "", three_buffer_image},
    {"stdout_writes_interrupted_then_success",
     capture_setup{.geometry = three_buffer_screen,
                   .memory_size = three_buffer_memory,
                   .stdout_writes = "eintr pass eintr eintr pass eintr"},
     0, "", three_buffer_image},
    {"stdout_interrupted_between_short_writes",
     capture_setup{.geometry = three_buffer_screen,
                   .memory_size = three_buffer_memory,
                   .stdout_writes = "short:100 eintr short:1 eintr pass eintr short:3 eintr"},
     0, "", three_buffer_image},
    // A write that takes nothing is no progress: the run fails at once,
    // rather than retry (and spin for as long as that goes on).
    {"stdout_write_takes_nothing", capture_setup{.stdout_writes = "zero"}, 6, write_message},
    {"stdout_writes_take_nothing_for_ever", capture_setup{.stdout_writes = "zero*", .time_limit_seconds = 10}, 6,
     write_message},
    {"stdout_is_a_terminal", capture_setup{.stdout_terminal = true}, 7, terminal_message},
    // The output buffer is not on the stack: a small stack limit, as
    // ulimit -s or a board's default gives, does not matter.
    {"small_stack_limit",
     capture_setup{.geometry = three_buffer_screen, .memory_size = three_buffer_memory, .stack_limit = 64 * 1024}, 0,
     "", three_buffer_image},
};

size_t word_count(const std::string& text)
{
    std::istringstream words(text);
    size_t n = 0;
    for (std::string word; words >> word;)
        ++n;
    return n;
}

// The fake's record of writes to standard output; scheduled ones carry their step.
lines stdout_writes(const lines& log, bool scheduled)
{
    lines found;
    for (const std::string& line : matching(log, "stdout write"))
        if ((line.find(" step=") != std::string::npos) == scheduled)
            found.push_back(line);
    return found;
}

class capture_status_test : public testing::TestWithParam<status_case> {};

TEST_P(capture_status_test, exits_with_the_step_status_and_exact_message)
{
    const status_case& c = GetParam();
    if (c.setup.stack_limit != 0 && runs_under_emulator())
        GTEST_SKIP() << "under qemu-user the program runs on a stack qemu maps itself, which the limit does not bound";
    const capture_result r = run_capture(c.setup);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.out) {
        EXPECT_TRUE(r.out == *c.out) << "standard output took " << r.out.size() << " bytes, not the expected "
                                     << c.out->size();
    }
    EXPECT_TRUE(r.memory_unchanged);
    // A step left over would mean the program stopped writing before the
    // schedule was through, and the row proved less than it says.
    EXPECT_EQ(stdout_writes(r.log, true).size(), word_count(c.setup.stdout_writes));
    // Whatever was acquired is given back once, the mapping before the descriptor.
    const lines releases = matching(r.log, "munmap");
    lines closes = matching(r.log, "close");
    EXPECT_LE(releases.size(), 1u);
    std::sort(closes.begin(), closes.end());
    EXPECT_EQ(std::adjacent_find(closes.begin(), closes.end()), closes.end()) << "a descriptor closed twice";
    if (!releases.empty()) {
        EXPECT_EQ(r.log.end()[-1].rfind("close", 0), 0u) << "unmap must come before close";
    }
}

INSTANTIATE_TEST_SUITE_P(runs, capture_status_test, testing::ValuesIn(status_cases),
                         [](const testing::TestParamInfo<status_case>& info) { return info.param.name; });

// The kernel itself: a writer stopped (SIGSTOP) while a pipe write waits
// for room returns what the pipe took so far, and goes on when continued
// (SIGCONT). The pipe holds 64 KiB and each output buffer is written by one
// call of 128 KiB, so the first stop falls inside the first buffer's write
// and the second, once more than a buffer has been read, inside the
// second's: neither write can finish while the reader waits.
TEST(capture, a_writer_stopped_in_a_pipe_write_goes_on_from_where_it_stopped)
{
    const int whole_image = static_cast<int>(three_buffer_image.size()) + 1;
    const capture_result r = run_capture(capture_setup{.geometry = three_buffer_screen,
                                                       .memory_size = three_buffer_memory,
                                                       .pipe_reader_bytes = whole_image,
                                                       .pipe_stops = {0, output_buffer + 10000}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == three_buffer_image) << "standard output took " << r.out.size() << " bytes, not the expected "
                                             << three_buffer_image.size();
    const lines short_writes = stdout_writes(r.log, false);
    EXPECT_EQ(short_writes.size(), 2u) << testing::PrintToString(short_writes);
    for (const std::string& line : short_writes)
        EXPECT_EQ(line.find("result=-1"), std::string::npos) << line;
}

struct terminal_case {
    const char* name;
    capture_setup setup;
    const char* err;
};

void PrintTo(const terminal_case& c, std::ostream* os)
{
    *os << c.name;
}

// A terminal on standard output is refused before anything else: whatever
// the device or the arguments, it is never opened, so never panned.
const terminal_case terminal_cases[] = {
    {"device_panned", {.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3", .stdout_terminal = true},
     terminal_message},
    {"device_missing", {.memory_size = 0, .stdout_terminal = true}, terminal_message},
    {"device_of_another_depth", {.geometry = "xres=5 yres=3 bits_per_pixel=16", .stdout_terminal = true},
     terminal_message},
    {"help_asked", {.arguments = {"--help"}, .stdout_terminal = true}, terminal_message},
    {"stderr_closed", {.closed = {2}, .stdout_terminal = true}, ""},
};

class terminal_test : public testing::TestWithParam<terminal_case> {};

TEST_P(terminal_test, is_refused_with_status_7_and_the_device_untouched)
{
    const terminal_case& c = GetParam();
    const capture_result r = run_capture(c.setup);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.log, lines{}) << "the device was asked for something";
    EXPECT_TRUE(r.memory_unchanged);
}

INSTANTIATE_TEST_SUITE_P(stdout, terminal_test, testing::ValuesIn(terminal_cases),
                         [](const testing::TestParamInfo<terminal_case>& info) { return info.param.name; });

TEST(capture, asks_the_device_exactly_what_it_needs)
{
    const capture_result r = run_capture(capture_setup{.geometry = "xres=5 yres=3 xres_virtual=8"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_image(5, 3, 32));
    // Two rows of stride and the last row's pixels: the padding after it is not mapped.
    EXPECT_EQ(r.log, (lines{
                         "open flags=0x2",
                         "opened fd=3",
                         "FBIOGET_FSCREENINFO fd=3",
                         "FBIOGET_VSCREENINFO fd=3",
                         "mmap fd=3 length=84 prot=0x3 flags=0x1 offset=0",
                         "munmap length=84 mapped=84",
                         "close fd=3",
                     }));
}

TEST(capture, memory_just_large_enough_is_captured)
{
    const capture_result r = run_capture(capture_setup{.geometry = "xres=1024 yres=4", .memory_size = 16384});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_image(1024, 4, 4096));
}

struct pan_case {
    const char* name;
    std::string offsets;
    bool pans;
};

void PrintTo(const pan_case& c, std::ostream* os)
{
    *os << c.name;
}

const pan_case pan_cases[] = {
    {"at_origin", "xoffset=0 yoffset=0", false},
    {"x_only", "xoffset=3 yoffset=0", true},
    {"y_only", "xoffset=0 yoffset=3", true},
    {"both", "xoffset=2 yoffset=1", true},
};

class pan_test : public testing::TestWithParam<pan_case> {};

TEST_P(pan_test, a_panned_screen_is_moved_to_the_origin_and_captured_there)
{
    const pan_case& c = GetParam();
    const capture_result r =
        run_capture(capture_setup{.geometry = "xres=5 yres=3 xres_virtual=8 yres_virtual=6 " + c.offsets});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected_image(5, 3, 32));
    const lines pans = matching(r.log, "FBIOPAN_DISPLAY");
    if (c.pans) {
        EXPECT_EQ(pans, lines{"FBIOPAN_DISPLAY fd=3 xoffset=0 yoffset=0"});
    } else {
        EXPECT_TRUE(pans.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(offsets, pan_test, testing::ValuesIn(pan_cases),
                         [](const testing::TestParamInfo<pan_case>& info) { return info.param.name; });

TEST(capture, a_device_of_another_depth_is_panned_and_mapped_before_it_is_refused)
{
    const capture_result r =
        run_capture(capture_setup{.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3 bits_per_pixel=16"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(matching(r.log, "FBIOPAN_DISPLAY"), lines{"FBIOPAN_DISPLAY fd=3 xoffset=0 yoffset=0"});
    EXPECT_EQ(matching(r.log, "mmap"), lines{"mmap fd=3 length=30 prot=0x3 flags=0x1 offset=0"});
}

TEST(capture, an_empty_screen_still_maps_and_gives_a_header)
{
    const capture_result r = run_capture(capture_setup{.geometry = "xres=0 yres=3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "P6\n0 3\n255\n");
    EXPECT_EQ(matching(r.log, "mmap"), lines{"mmap fd=3 length=1 prot=0x3 flags=0x1 offset=0"});
}

struct closed_case {
    const char* name;
    std::vector<int> closed;
    std::string geometry;
    int status;
    lines device_descriptors;
};

void PrintTo(const closed_case& c, std::ostream* os)
{
    *os << c.name;
}

// With a standard stream closed, open hands its number to the device.
const closed_case closed_cases[] = {
    {"stdin_is_a_valid_device_descriptor", {0}, "xres=5 yres=3", 0, {"opened fd=0"}},
    {"stdout_never_reaches_the_screen", {1}, "xres=5 yres=3", 6, {"opened fd=1", "dup fd=1 to=3", "close fd=1"}},
    {"stderr_never_reaches_the_screen", {2}, "xres=5 yres=3 bits_per_pixel=16", 5,
     {"opened fd=2", "dup fd=2 to=3", "close fd=2"}},
    // Moved off 1, the device must not land on 2 either: the failed write's
    // message would go into the screen's memory.
    {"stdout_and_stderr_never_reach_the_screen", {1, 2}, "xres=5 yres=3", 6,
     {"opened fd=1", "dup fd=1 to=3", "close fd=1"}},
};

class closed_stream_test : public testing::TestWithParam<closed_case> {};

TEST_P(closed_stream_test, leaves_the_device_memory_untouched)
{
    const closed_case& c = GetParam();
    const capture_result r = run_capture(capture_setup{.geometry = c.geometry, .closed = c.closed});
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.memory_unchanged);
    lines moves = matching(r.log, "opened");
    for (const char* kind : {"dup", "close fd=1", "close fd=2"})
        for (const std::string& line : matching(r.log, kind))
            moves.push_back(line);
    EXPECT_EQ(moves, c.device_descriptors);
    if (c.status == 0) {
        EXPECT_EQ(r.out, expected_image(5, 3, 20));
    }
}

INSTANTIATE_TEST_SUITE_P(streams, closed_stream_test, testing::ValuesIn(closed_cases),
                         [](const testing::TestParamInfo<closed_case>& info) { return info.param.name; });

// A real PPM reader must accept the image and give back the same pixels.
TEST(capture, netpbm_reads_the_image_back_unchanged)
{
    if (std::system("command -v pnmtopng >/dev/null && command -v pngtopnm >/dev/null") != 0)
        GTEST_SKIP() << "netpbm (pnmtopng, pngtopnm) is not installed";
    const capture_result r = run_capture(capture_setup{.geometry = "xres=37 yres=11 xres_virtual=40"});
    ASSERT_EQ(r.status, 0);
    char path[] = "/tmp/rastersnap-netpbm-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r.out.data(), r.out.size()), static_cast<ssize_t>(r.out.size()));
    close(fd);
    const std::string command = std::string("pnmtopng ") + path + " 2>/dev/null | pngtopnm 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string round_trip;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        round_trip.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    unlink(path);
    EXPECT_EQ(round_trip, expected_image(37, 11, 160));
}

} // namespace
