// Geometries that real drivers report, and outputs that fail: the capture
// gives the exact image or a failure status, never a wrong or cut image
// reported as success.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "capture_harness.h"

namespace {

const char map_message[] = "Error: failed to map framebuffer device to memory.\n";
const char write_message[] = "Error: failed to write image.\n";

struct geometry_case {
    const char* name;
    std::string geometry;
    uint64_t memory_size;
    uint32_t width, height, row_stride;  // of the expected image, when status is 0
    int status;
};

void PrintTo(const geometry_case& c, std::ostream* os)
{
    *os << c.name;
}

const geometry_case geometry_cases[] = {
    // Strides padded to 16 or 32 pixels, as many display controllers need.
    {"stride_padded_to_32_pixels", "xres=1366 yres=768 line_length=5504", 5504 * 768, 1366, 768, 5504, 0},
    {"stride_padded_to_16_pixels", "xres=1279 yres=720 line_length=5120", 5120 * 720, 1279, 720, 5120, 0},
    {"width_not_a_multiple_of_8", "xres=797 yres=3 line_length=3188", 3188 * 3, 797, 3, 3188, 0},
    // Double buffering: a virtual screen twice the visible height, shown at
    // the second buffer; the capture pans to the first and takes it.
    {"double_buffered_second_page", "xres=640 yres=480 yres_virtual=960 yoffset=480", 640 * 960 * 4, 640, 480,
     2560, 0},
    {"virtual_screen_larger_than_memory", "xres=640 yres=480 yres_virtual=1920", 640 * 480 * 4, 640, 480, 2560, 0},
    {"one_pixel", "xres=1 yres=1", 4, 1, 1, 4, 0},
    {"one_column", "xres=1 yres=600 line_length=64", 4096 * 10, 1, 600, 64, 0},
    // Rows that overlap, or all the same row: the bytes described are read,
    // and only those.
    {"stride_smaller_than_row", "xres=8 yres=4 line_length=16", 4096, 8, 4, 16, 0},
    {"stride_zero", "xres=8 yres=5 line_length=0", 4096, 8, 5, 0, 0},
    {"last_row_ends_at_the_memory_end", "xres=1024 yres=3 line_length=4104", 4104 * 2 + 4096, 1024, 3, 4104, 0},
    {"memory_one_page_short", "xres=1024 yres=4", 4096 * 3, 0, 0, 0, 4},
    {"visible_screen_larger_than_memory", "xres=1920 yres=1080", 1920 * 540 * 4, 0, 0, 0, 4},
    // The largest a 32-bit stride allows: more than any device has.
    {"largest_stride", "xres=1073741823 yres=2 line_length=4294967292", 1 << 20, 0, 0, 0, 4},
    {"largest_screen", "xres=4294967295 yres=4294967295 line_length=4294967295", 1 << 20, 0, 0, 0, 4},
    {"width_wraps_32_bits_times_4", "xres=1073741824 yres=1 line_length=0", 1 << 20, 0, 0, 0, 4},
};

class device_geometry_test : public testing::TestWithParam<geometry_case> {};

TEST_P(device_geometry_test, gives_the_exact_image_or_the_mapping_status)
{
    const geometry_case& c = GetParam();
    const capture_result r = run_capture({.geometry = c.geometry, .memory_size = c.memory_size});
    ASSERT_EQ(r.signal, 0);
    ASSERT_EQ(r.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == expected_image(c.width, c.height, c.row_stride)) << "image differs";
    } else {
        EXPECT_EQ(r.err, map_message);
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(devices, device_geometry_test, testing::ValuesIn(geometry_cases),
                         [](const testing::TestParamInfo<geometry_case>& info) { return info.param.name; });

// An image larger than a pipe holds, so the writer is still writing when the
// reader goes away.
const char big_screen[] = "xres=512 yres=512";
constexpr uint64_t big_memory = 512 * 512 * 4;

TEST(failing_output, a_reader_that_exits_early_ends_the_run_by_sigpipe)
{
    const capture_result r =
        run_capture({.geometry = big_screen, .memory_size = big_memory, .pipe_reader_bytes = 100});
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.out, expected_image(512, 512, 2048).substr(0, 100));
}

TEST(failing_output, with_sigpipe_ignored_an_early_exit_of_the_reader_is_status_6)
{
    const capture_result r = run_capture(
        {.geometry = big_screen, .memory_size = big_memory, .pipe_reader_bytes = 100, .sigpipe_ignored = true});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, write_message);
}

TEST(failing_output, a_reader_that_takes_everything_gets_the_whole_image)
{
    const std::string image = expected_image(512, 512, 2048);
    const capture_result r = run_capture({.geometry = big_screen,
                                          .memory_size = big_memory,
                                          .pipe_reader_bytes = static_cast<int>(image.size()) + 1});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == image);
}

} // namespace
