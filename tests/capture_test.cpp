#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture_cases.h"
#include "capture_harness.h"

namespace {

using lines = std::vector<std::string>;

lines matching(const lines& log, const std::string& prefix)
{
    lines found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

// What the fake maps for a length: whole pages.
uint64_t whole_pages(uint64_t bytes)
{
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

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
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err == says_its_message ? status_message(c.status) : "");
    if (c.out) {
        EXPECT_TRUE(r.out == *c.out) << "standard output took " << r.out.size() << " bytes, not the expected "
                                     << c.out->size();
    }
    EXPECT_TRUE(r.memory_unchanged);
    // A step left over would mean the program stopped writing before the
    // schedule was through, and the row proved less than it says.
    EXPECT_EQ(stdout_writes(r.log, true).size(), word_count(c.setup.stdout_writes));
    // A terminal is refused before the device is asked anything.
    if (c.status == 7) {
        EXPECT_EQ(r.log, lines{}) << "the device was asked for something";
    }
    // Whatever was acquired is given back once, the mapping before the
    // descriptor. The fake logs every release of what was once the device,
    // a second one too.
    const lines releases = matching(r.log, "munmap");
    lines closes = matching(r.log, "close");
    EXPECT_LE(releases.size(), 1u) << testing::PrintToString(releases);
    std::sort(closes.begin(), closes.end());
    EXPECT_EQ(std::adjacent_find(closes.begin(), closes.end()), closes.end())
        << "a descriptor closed twice: " << testing::PrintToString(closes);
    if (!releases.empty()) {
        EXPECT_EQ(r.log.end()[-1].rfind("close", 0), 0u) << "unmap must come before close";
    }
    if (c.device_descriptors) {
        lines moves = matching(r.log, "opened");
        for (const char* kind : {"dup", "close fd=1", "close fd=2"})
            for (const std::string& line : matching(r.log, kind))
                moves.push_back(line);
        EXPECT_EQ(moves, *c.device_descriptors);
    }
}

// The fake's log is what the capture tests judge releases and moved
// descriptors by: every copy of the device, every close of a descriptor
// that was the device (a second one too) and every unmapping of its
// memory must show in it, and nothing of a descriptor the device no longer
// has.
TEST(fake_device, logs_every_copy_and_release_of_the_device)
{
    const capture_result r = run_capture(capture_setup{.program = DEVICE_MISUSE});
    ASSERT_EQ(r.status, 0) << "the program could not do all it does";
    const std::string unmapped = "munmap length=4096 mapped=" + std::to_string(whole_pages(4096));
    lines seen = matching(r.log, "opened");
    for (const char* kind : {"dup", "munmap", "close"})
        for (const std::string& line : matching(r.log, kind))
            seen.push_back(line);
    EXPECT_EQ(seen, (lines{"opened fd=3", "dup fd=3 to=4", "dup fd=3 to=10", "dup fd=3 to=11", "dup fd=3 to=20",
                           unmapped, unmapped, "close fd=3",
                           "close fd=3", "close fd=4", "close fd=10", "close fd=11", "close fd=20"}));
}

INSTANTIATE_TEST_SUITE_P(runs, capture_status_test, testing::ValuesIn(status_cases()),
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

TEST(capture, asks_the_device_exactly_what_it_needs)
{
    const capture_result r = run_capture(capture_setup{.geometry = "xres=5 yres=3 xres_virtual=8"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected_image(5, 3, 32));
    // Two rows of stride and the last row's pixels: the padding after it is
    // not asked for. The fake maps whole pages, and the unmapping gives back
    // the length asked for.
    const std::string mapped = std::to_string(whole_pages(84));
    EXPECT_EQ(r.log, (lines{
                         "open flags=0x2",
                         "opened fd=3",
                         "FBIOGET_FSCREENINFO fd=3",
                         "FBIOGET_VSCREENINFO fd=3",
                         "mmap fd=3 length=84 prot=0x3 flags=0x1 offset=0",
                         "munmap length=84 mapped=" + mapped,
                         "close fd=3",
                     }));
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
