#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "line_reader.h"
#include "ppm_writer.h"
#include "test_image.h"

namespace {

using bytes = std::vector<unsigned char>;

bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes text(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

// Up to 256 bytes each value equals its own offset, so an expected raster reads directly as the
// source positions it came from.
bytes counting(size_t n)
{
    bytes memory(n);
    for (size_t i = 0; i < n; ++i)
        memory[i] = static_cast<unsigned char>(i);
    return memory;
}

// Runs the writer into a temporary file and returns what reached it, through
// the given reader where there is one.
bytes written(const frame_view& view, const line_reader* reader = nullptr)
{
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    output_stream out{fileno(file)};
    if (reader != nullptr)
        write_ppm(view, out, reader);
    else
        write_ppm(view, out);
    EXPECT_TRUE(finish_output(out));
    bytes result(static_cast<size_t>(lseek(fileno(file), 0, SEEK_END)));
    EXPECT_EQ(pread(fileno(file), result.data(), result.size(), 0), static_cast<ssize_t>(result.size()));
    std::fclose(file);
    return result;
}

struct writer_case {
    const char* name;
    bytes memory;
    uint32_t width, height, x_offset, y_offset, stride;
    bytes image;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// writer_case. Without it a failure would dump the object's raw bytes.
void PrintTo(const writer_case& c, std::ostream* os)
{
    *os << c.name;
}

// In the window case the first pixel lies at 1 * 12 + 1 * 4 = 16, so its bytes 16, 17, 18 come out
// reversed as 18, 17, 16. The sizes above 2^31 are paired with a zero dimension, so no pixel is
// needed; printed as signed, 3000000000 would show as -1294967296.
const writer_case writer_cases[] = {
    {"one_pixel_swaps_red_and_blue", {0x11, 0x22, 0x33, 0x44}, 1, 1, 0, 0, 4,
     text("P6\n1 1\n255\n") + bytes{0x33, 0x22, 0x11}},
    {"padding_past_the_row_is_skipped", counting(32), 2, 2, 0, 0, 16,
     text("P6\n2 2\n255\n") + bytes{2, 1, 0, 6, 5, 4, 18, 17, 16, 22, 21, 20}},
    {"offsets_select_the_window", counting(36), 2, 2, 1, 1, 12,
     text("P6\n2 2\n255\n") + bytes{18, 17, 16, 22, 21, 20, 30, 29, 28, 34, 33, 32}},
    {"width_zero_is_header_only", {}, 0, 2, 0, 0, 16, text("P6\n0 2\n255\n")},
    {"height_zero_is_header_only", {}, 3, 0, 0, 0, 16, text("P6\n3 0\n255\n")},
    {"width_above_2_to_the_31_stays_unsigned", {}, 3000000000u, 0, 0, 0, 0, text("P6\n3000000000 0\n255\n")},
    {"height_above_2_to_the_31_stays_unsigned", {}, 0, 3000000000u, 0, 0, 0, text("P6\n0 3000000000\n255\n")},
};

class write_ppm_test : public testing::TestWithParam<writer_case> {};

TEST_P(write_ppm_test, writes_header_and_raster)
{
    const writer_case& c = GetParam();
    const frame_view view{c.memory.data(), c.width, c.height, c.x_offset, c.y_offset, 4, c.stride, assumed_layout()};
    EXPECT_EQ(written(view), c.image);
}

// The name becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(views, write_ppm_test, testing::ValuesIn(writer_cases),
                         [](const testing::TestParamInfo<writer_case>& info) { return info.param.name; });

// Rows longer than the output buffer, so conversion resumes mid-row after
// every drain.
TEST(write_ppm, rows_split_across_buffer_drains_come_out_whole)
{
    // Each row gives 70001 * 3 = 210003 output bytes, and the 12 spare bytes at its end must not
    // appear in the image.
    const uint32_t width = 70001, height = 3, stride = width * 4 + 12;
    bytes memory(size_t{stride} * height);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = pattern_byte(i);

    bytes expected = text("P6\n70001 3\n255\n");
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            for (size_t channel : {2, 1, 0})
                expected.push_back(memory[y * stride + x * 4 + channel]);

    EXPECT_EQ(written({memory.data(), width, height, 0, 0, 4, stride, assumed_layout()}), expected);
}

// Rows more than 4 GiB from the view's base: with a stride of 2^31, row 2
// starts at 2^32. The span is reserved without access and only the page
// each row starts on is made usable, so the test takes three pages of memory.
TEST(write_ppm, rows_past_4_gib_are_read_where_they_lie)
{
    if constexpr (sizeof(void*) < 8) {
        GTEST_SKIP() << "a 32-bit address space cannot hold rows 4 GiB apart";
    } else {
        const uint32_t width = 16, height = 3;
        const size_t stride = size_t{1} << 31;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // The last row needs only its first page, so the span is 2^32 plus one page.
        const size_t span = (height - 1) * stride + page;
        void* reserved = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED)
            GTEST_SKIP() << "no room for a reservation of " << span << " bytes: " << std::strerror(errno);
        unsigned char* base = static_cast<unsigned char*>(reserved);
        bytes expected = text("P6\n16 3\n255\n");
        for (size_t y = 0; y < height; ++y) {
            unsigned char* row = base + y * stride;
            // mprotect needs a page-aligned address: mmap returns one, and a stride of 2^31 keeps
            // every row on a page boundary.
            ASSERT_EQ(mprotect(row, page, PROT_READ | PROT_WRITE), 0) << std::strerror(errno);
            // The pattern runs on across rows, so a row offset cut to 32 bits, which would read
            // row 0 in place of row 2, shows: their first bytes are 0 and 230.
            for (size_t i = 0; i < 4 * width; ++i)
                row[i] = static_cast<unsigned char>(((y * 4 * width + i) * 2654435761u) >> 13);
            for (size_t x = 0; x < width; ++x)
                for (size_t channel : {2, 1, 0})
                    expected.push_back(row[4 * x + channel]);
        }
        EXPECT_EQ(written({base, width, height, 0, 0, 4, static_cast<uint32_t>(stride), assumed_layout()}), expected);
        munmap(reserved, span);
    }
}

// Pixels given as 32-bit values in this processor's byte order, the way a
// device's colour description speaks of them.
bytes native_pixels(std::initializer_list<uint32_t> values)
{
    bytes memory(values.size() * 4);
    size_t at = 0;
    for (uint32_t v : values) {
        std::memcpy(memory.data() + at, &v, 4);
        at += 4;
    }
    return memory;
}

struct scaling_case {
    const char* name;
    pixel_layout layout;
    bytes memory;
    bytes raster;
};

void PrintTo(const scaling_case& c, std::ostream* os)
{
    *os << c.name;
}

// Values worked out by hand: a short channel's largest value is 255 and the
// rest are rounded to nearest; a long one keeps its top 8 bits.
const scaling_case scaling_cases[] = {
    {"rgb565",
     {{11, 5}, {5, 6}, {0, 5}},
     native_pixels({0xffff, 0x0000, 0x8410, 0x0841}),
     {255, 255, 255, 0, 0, 0, 132, 130, 132, 8, 8, 8}},
    {"ten_bits",
     {{20, 10}, {10, 10}, {0, 10}},
     native_pixels({0x3fffffff, 0x20080201, 0xc0000000}),
     {255, 255, 255, 128, 128, 128, 0, 0, 0}},
    {"one_two_and_seven_bits",
     {{31, 1}, {29, 2}, {0, 7}},
     native_pixels({0x80000000, 0x40000040, 0x2000007f}),
     {255, 0, 0, 0, 170, 129, 0, 85, 255}},
    {"sixteen_bits_keeps_the_top_byte", {{16, 16}, {8, 8}, {0, 8}}, native_pixels({0xabcd1234}), {0xab, 0x12, 0x34}},
};

class channel_scaling_test : public testing::TestWithParam<scaling_case> {};

// For rgb565, 0x8410 holds red 16, green 32 and blue 16: 16 * 255 / 31 = 131.6 gives 132, and 32 *
// 255 / 63 = 129.5 gives 130. Only the end of the image is compared, as the header has its own
// cases.
TEST_P(channel_scaling_test, brings_each_channel_to_8_bits)
{
    const scaling_case& c = GetParam();
    const uint32_t width = static_cast<uint32_t>(c.memory.size() / 4);
    const bytes image = written({c.memory.data(), width, 1, 0, 0, 4, width * 4, c.layout});
    EXPECT_EQ(bytes(image.end() - static_cast<long>(c.raster.size()), image.end()), c.raster);
}

INSTANTIATE_TEST_SUITE_P(layouts, channel_scaling_test, testing::ValuesIn(scaling_cases),
                         [](const testing::TestParamInfo<scaling_case>& info) { return info.param.name; });

TEST(output_stream, a_failed_write_is_reported_by_finish_output)
{
    // Opening /dev/full succeeds and every write to it fails with ENOSPC, so the error can only
    // come from writing.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    output_stream out{fileno(full)};
    const bytes memory = counting(16);
    write_ppm({memory.data(), 2, 2, 0, 0, 4, 8, assumed_layout()}, out);
    EXPECT_FALSE(finish_output(out));
    std::fclose(full);
}

// Streaming loads are weakly ordered: a reader's begin (the fence) must run
// before its first read of each capture, and once. A reader that records
// its calls, and copies the lines as a real one does, stands in for the
// processor's.
std::string reader_calls;

void record_begin()
{
    reader_calls += "begin ";
}

void record_read(const unsigned char* from, size_t lines, unsigned char* to)
{
    reader_calls += "read ";
    std::memcpy(to, from, lines * cache_line_bytes);
}

TEST(write_ppm_reader, begins_once_before_the_first_read_of_each_capture)
{
    const line_reader recording{"recording", screen_memory::uncached, [] { return true; }, record_begin, record_read};
    alignas(64) static unsigned char memory[32 * 1024];
    for (size_t i = 0; i < sizeof memory; ++i)
        memory[i] = static_cast<unsigned char>(i * 7);
    // Rows of 1100 pixels: more lines than the bounce buffer holds, so that
    // each row takes two reads.
    const frame_view view{memory, 1100, 4, 0, 0, 4, 4400, assumed_layout(), screen_memory::uncached};
    const bytes portable = written(view);
    for (int capture = 0; capture < 2; ++capture) {
        reader_calls.clear();
        EXPECT_EQ(written(view, &recording), portable) << "capture " << capture;
        EXPECT_EQ(reader_calls.rfind("begin ", 0), 0u) << "capture " << capture << ": " << reader_calls;
        EXPECT_EQ(reader_calls.find("begin ", 1), std::string::npos) << "capture " << capture << ": " << reader_calls;
        EXPECT_NE(reader_calls.find("read read "), std::string::npos) << "capture " << capture << ": " << reader_calls;
    }
}

} // namespace
