#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu_features.h"
#include "fenced_memory.h"
#include "pixel_convert.h"
#include "test_image.h"

// Every shuffle routine of the processor built for is proven against the
// portable row on the same pixels: every byte arrangement, every short row
// length and a few long ones, unaligned starts, sources that end or begin
// against an unreadable page (a read past either end faults) and guard
// bytes around the output (a write past either end shows).

namespace {

struct arrangement {
    unsigned red, green, blue;
};

// The 24 ways to take three distinct bytes of four, in order.
std::vector<arrangement> all_arrangements()
{
    std::vector<arrangement> all;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned g = 0; g < 4; ++g)
            for (unsigned b = 0; b < 4; ++b)
                if (r != g && g != b && r != b)
                    all.push_back({r, g, b});
    return all;
}

std::vector<size_t> row_lengths()
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (size_t n : {255, 256, 257, 1000, 1023})
        lengths.push_back(n);
    return lengths;
}

constexpr size_t longest_row = 1023;
constexpr unsigned start_offsets = 4;

// Pixel bytes are the tests' pattern with the guard byte taken out (255
// becomes 0): none equals the guard byte, and none equals any of the eight
// bytes before it, so a byte taken from the wrong place or written outside
// shows.
constexpr unsigned char guard_byte = 0xFF;

void fill_pixels(unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(pattern_byte(i) % 255);
}

long first_difference(const unsigned char* a, const unsigned char* b, size_t n)
{
    const unsigned char* end = a + n;
    const std::pair<const unsigned char*, const unsigned char*> at = std::mismatch(a, end, b);
    return at.first == end ? -1 : at.first - a;
}

size_t written_bytes(const unsigned char* p, size_t n)
{
    size_t written = 0;
    for (size_t i = 0; i < n; ++i)
        written += p[i] != guard_byte;
    return written;
}

class shuffle_routine_test : public testing::TestWithParam<size_t> {};

TEST_P(shuffle_routine_test, matches_the_portable_row)
{
    const shuffle_routine& routine = shuffle_routines().routines[GetParam()];
    if (!routine.available())
        GTEST_SKIP() << routine.name << " is not available on this processor";

    fenced_memory source(4 * longest_row + start_offsets);
    ASSERT_NE(source.mapping, nullptr);
    fill_pixels(source.begin, static_cast<size_t>(source.end - source.begin));

    // Wider than any routine's widest store.
    constexpr size_t guard = 64;
    std::vector<unsigned char> expected(3 * longest_row);
    std::vector<unsigned char> output(guard + start_offsets + 3 * longest_row + guard);

    for (const arrangement& a : all_arrangements()) {
        pixel_converter c;
        c.source_byte[0] = a.red;
        c.source_byte[1] = a.green;
        c.source_byte[2] = a.blue;
        routine.prepare(c.source_byte, c);
        for (size_t count : row_lengths()) {
            for (unsigned from_offset = 0; from_offset < start_offsets; ++from_offset) {
                // Once near the page before the pixels, once near the one after.
                const unsigned char* starts[2] = {source.begin + from_offset,
                                                  source.end - 4 * count - from_offset};
                for (const unsigned char* from : starts) {
                    shuffle_row_portable(c, from, count, expected.data());
                    for (unsigned to_offset = 0; to_offset < start_offsets; ++to_offset) {
                        unsigned char* to = output.data() + guard + to_offset;
                        unsigned char* before = to - guard;
                        unsigned char* after = to + 3 * count;
                        std::memset(before, guard_byte, guard + 3 * count + guard);
                        routine.row(c, from, count, to);
                        SCOPED_TRACE(testing::Message()
                                     << routine.name << ", red/green/blue in bytes " << a.red << a.green << a.blue
                                     << ", " << count << " pixels, source " << static_cast<const void*>(from)
                                     << ", output offset " << to_offset);
                        ASSERT_EQ(first_difference(to, expected.data(), 3 * count), -1) << "first wrong byte";
                        ASSERT_EQ(written_bytes(before, guard), 0u) << "written before the output";
                        ASSERT_EQ(written_bytes(after, guard), 0u) << "written after the output";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(each, shuffle_routine_test, testing::ValuesIn(indices_below(shuffle_routines().count)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(shuffle_routines().routines[info.param].name);
                         });
// A processor without vector routines has nothing to instantiate.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(shuffle_routine_test);

// SHUFFLE_ROUTINE_NEEDS, from the routine table in tests/CMakeLists.txt,
// gives the processor's routines fastest first, each with the features it
// needs as /proc/cpuinfo names them ("avx2:avx2 ssse3:ssse3"); a CPU that
// reports none of them whole takes the portable row.
struct routine_needs {
    std::string routine;
    std::vector<std::string> needs;
};

std::vector<std::string> words_of(const std::string& text, char separator)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::vector<routine_needs> routine_choices()
{
    std::vector<routine_needs> choices;
    for (const std::string& entry : words_of(SHUFFLE_ROUTINE_NEEDS, ' ')) {
        const size_t colon = entry.find(':');
        choices.push_back({entry.substr(0, colon), words_of(entry.substr(colon + 1), ',')});
    }
    return choices;
}

std::string reported_choice()
{
    const std::vector<std::string> features = reported_features();
    for (const routine_needs& choice : routine_choices()) {
        bool all = true;
        for (const std::string& need : choice.needs)
            all = all && reports(features, need);
        if (all)
            return choice.routine;
    }
    return "portable";
}

// A byte layout takes the fastest routine this processor can run. On an
// emulated CPU model EXPECTED_SHUFFLE_ROUTINE names the routine (or
// "portable") its row of the CPU model table says must be chosen; under
// user-mode emulation (SHUFFLE_ROUTINE_USER_EMULATION set) /proc/cpuinfo
// is the host's, and that row alone decides.
TEST(shuffle_routines, the_choice_follows_what_the_processor_reports)
{
    pixel_converter c;
    prepare_converter(assumed_layout(), c);
    const std::string chosen = c.routine_name;
    std::printf("chosen shuffle routine: %s\n", chosen.c_str());
    const char* expected = std::getenv("EXPECTED_SHUFFLE_ROUTINE");
    if (expected != nullptr) {
        EXPECT_EQ(chosen, expected) << "the CPU model table's routine";
    }
    if (std::getenv("SHUFFLE_ROUTINE_USER_EMULATION") == nullptr) {
        EXPECT_EQ(chosen, reported_choice()) << "the routine the processor's reported features call for";
    } else if (expected == nullptr) {
        GTEST_SKIP() << "under user-mode emulation with no CPU model table row: nothing describes this processor";
    }
}

// Layouts that are not whole bytes go through a block of normalised words
// and then a shuffle routine: every channel length from 1 to 16 bits, every
// value of the channel, and every row length across a block boundary, with
// each routine this processor can run doing the shuffle.

// The row a layout gives, each pixel's value read in this processor's byte
// order and each channel cut out and brought to 8 bits by the rule alone.
std::vector<unsigned char> described_row(const std::vector<unsigned char>& pixels, size_t count,
                                         const pixel_layout& layout)
{
    const channel_bits channels[3] = {layout.red, layout.green, layout.blue};
    std::vector<unsigned char> row(3 * count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t value;
        std::memcpy(&value, &pixels[4 * i], 4);
        for (size_t k = 0; k < 3; ++k)
            row[3 * i + k] = channel_to_8_bits(value, channels[k].offset, channels[k].length);
    }
    return row;
}

std::vector<const shuffle_routine*> runnable_routines()
{
    std::vector<const shuffle_routine*> routines = {nullptr};
    const routine_list list = shuffle_routines();
    for (size_t i = 0; i < list.count; ++i)
        if (list.routines[i].available())
            routines.push_back(&list.routines[i]);
    return routines;
}

TEST(general_layouts_through_each_shuffle_routine, every_channel_value_is_scaled_exactly)
{
    for (const shuffle_routine* routine : runnable_routines()) {
        for (uint32_t length = 1; length <= 16; ++length) {
            // Red in the low bits, green above it and blue in the top byte,
            // each pixel's red a different value and green and blue mixed.
            const pixel_layout layout{{0, length}, {length, 32 - 8 - length}, {24, 8}};
            const uint32_t values = uint32_t{1} << length;
            std::vector<unsigned char> pixels(4 * values);
            std::vector<unsigned char> expected(3 * values);
            for (uint32_t v = 0; v < values; ++v) {
                const uint32_t value = v | (v * 2654435761u) << length;
                std::memcpy(&pixels[4 * v], &value, 4);
                expected[3 * v] = channel_to_8_bits(v, 0, length);
                expected[3 * v + 1] = channel_to_8_bits(value, length, 24 - length);
                expected[3 * v + 2] = static_cast<unsigned char>(value >> 24);
            }
            pixel_converter c;
            prepare_converter_with(layout, routine, c);
            std::vector<unsigned char> output(3 * values);
            c.row(c, pixels.data(), values, output.data());
            SCOPED_TRACE(testing::Message() << (routine ? routine->name : "portable") << ", red of " << length
                                            << " bits");
            ASSERT_EQ(first_difference(output.data(), expected.data(), output.size()), -1) << "first wrong byte";
        }
    }
}

// Every row length across several vector blocks, with every routine. In the
// second layout red and green are whole bytes and blue is not, so the
// byte-layout check fills part of source_byte before it gives up: a
// routine's control must come from where the normalised words keep the
// channels, set after that.
TEST(general_layouts_through_each_shuffle_routine, rows_of_any_length_come_out_whole)
{
    const struct {
        const char* name;
        pixel_layout layout;
    } layouts[] = {
        {"10-10-10", {{20, 10}, {10, 10}, {0, 10}}},
        {"8-8-5, red and green whole bytes", {{16, 8}, {8, 8}, {0, 5}}},
    };
    constexpr size_t longest = 700;
    std::vector<unsigned char> pixels(4 * longest);
    fill_pixels(pixels.data(), pixels.size());
    for (const auto& l : layouts) {
        const std::vector<unsigned char> expected = described_row(pixels, longest, l.layout);
        for (const shuffle_routine* routine : runnable_routines()) {
            pixel_converter c;
            prepare_converter_with(l.layout, routine, c);
            for (size_t count = 0; count <= longest; ++count) {
                std::vector<unsigned char> output(3 * count + 64, guard_byte);
                c.row(c, pixels.data(), count, output.data());
                SCOPED_TRACE(testing::Message() << l.name << ", " << (routine ? routine->name : "portable") << ", "
                                                << count << " pixels");
                ASSERT_EQ(first_difference(output.data(), expected.data(), 3 * count), -1) << "first wrong byte";
                ASSERT_EQ(written_bytes(output.data() + 3 * count, 64), 0u) << "written after the output";
            }
        }
    }
}

} // namespace
