// The device's colour description decides where red, green and blue are
// taken from; one that cannot be used gives the assumed layout (red in
// byte 2, green in byte 1, blue in byte 0). Expected images are computed
// here from the description alone.
#include <gtest/gtest.h>

#include <string>

#include "capture_harness.h"

namespace {

constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

struct colour_case {
    const char* name;
    colour_field red, green, blue;
    bool usable;
};

void PrintTo(const colour_case& c, std::ostream* os)
{
    *os << c.name;
}

const colour_case colour_cases[] = {
    {"usual_xrgb", {16, 8, 0}, {8, 8, 0}, {0, 8, 0}, true},
    {"vfb_red_in_the_low_byte", {0, 8, 0}, {8, 8, 0}, {16, 8, 0}, true},
    {"rgbx", {24, 8, 0}, {16, 8, 0}, {8, 8, 0}, true},
    {"bgrx", {8, 8, 0}, {16, 8, 0}, {24, 8, 0}, true},
    {"green_in_the_top_byte", {0, 8, 0}, {24, 8, 0}, {8, 8, 0}, true},
    {"ten_bit_channels", {20, 10, 0}, {10, 10, 0}, {0, 10, 0}, true},
    {"ten_bit_channels_at_the_top", {22, 10, 0}, {12, 10, 0}, {2, 10, 0}, true},
    {"rgb565_inside_32_bits", {11, 5, 0}, {5, 6, 0}, {0, 5, 0}, true},
    {"one_bit_channels_at_the_edges", {31, 1, 0}, {0, 1, 0}, {15, 3, 0}, true},
    {"a_channel_of_16_bits", {16, 16, 0}, {8, 8, 0}, {0, 8, 0}, true},
    // Whole bytes' length but not on their boundaries: the general path,
    // not the byte shuffle.
    {"eight_bit_channels_off_byte_boundaries", {20, 8, 0}, {12, 8, 0}, {4, 8, 0}, true},
    // The only channel that needs scaling is the last one looked at.
    {"only_blue_shorter_than_8_bits", {16, 8, 0}, {8, 8, 0}, {2, 5, 0}, true},
    {"all_zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
    {"one_channel_empty", {16, 8, 0}, {8, 0, 0}, {0, 8, 0}, false},
    {"blue_empty", {16, 8, 0}, {8, 8, 0}, {0, 0, 0}, false},
    {"overlapping", {8, 16, 0}, {8, 8, 0}, {0, 8, 0}, false},
    {"overlapping_by_one_bit", {15, 8, 0}, {8, 8, 0}, {0, 8, 0}, false},
    {"the_same_bits_twice", {0, 8, 0}, {0, 8, 0}, {16, 8, 0}, false},
    {"green_and_blue_on_the_same_bits", {16, 8, 0}, {0, 8, 0}, {0, 8, 0}, false},
    {"red_and_blue_on_the_same_bits", {8, 8, 0}, {16, 8, 0}, {8, 8, 0}, false},
    {"past_bit_31", {28, 8, 0}, {8, 8, 0}, {0, 8, 0}, false},
    {"offset_that_wraps_in_32_bits", {0xfffffff8u, 16, 0}, {16, 8, 0}, {0, 8, 0}, false},
    {"length_that_wraps_in_32_bits", {16, 0xfffffff8u, 0}, {8, 8, 0}, {0, 8, 0}, false},
    {"msb_right", {16, 8, 1}, {8, 8, 0}, {0, 8, 0}, false},
    // On the usual layout a description taken despite msb_right gives the
    // assumed image anyway; on vfb's it shows.
    {"msb_right_on_vfb_layout", {0, 8, 1}, {8, 8, 1}, {16, 8, 1}, false},
    // Any value but 0 means the most significant bit is on the right.
    {"msb_right_2_on_vfb_layout", {0, 8, 2}, {8, 8, 0}, {16, 8, 0}, false},
    {"msb_right_2_to_the_31_on_vfb_layout", {0, 8, 0}, {8, 8, 0x80000000u}, {16, 8, 0}, false},
};

std::string geometry_of(const colour_case& c)
{
    std::string g = "xres=7 yres=3 line_length=32";
    const std::pair<const char*, colour_field> channels[] = {{"red", c.red}, {"green", c.green}, {"blue", c.blue}};
    for (const auto& [name, f] : channels) {
        const std::string n = name;
        g += " " + n + "_offset=" + std::to_string(f.offset) + " " + n + "_length=" + std::to_string(f.length) + " " +
             n + "_msb_right=" + std::to_string(f.msb_right);
    }
    return g;
}

std::string expected_colours(const colour_case& c)
{
    if (!c.usable)
        return expected_image(7, 3, 32);
    return expected_image_described(7, 3, 32, c.red, c.green, c.blue, big_endian);
}

class colour_description_test : public testing::TestWithParam<colour_case> {};

TEST_P(colour_description_test, channels_come_from_where_the_device_says)
{
    const colour_case& c = GetParam();
    const capture_result r = run_capture({.geometry = geometry_of(c)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected_colours(c));
}

INSTANTIATE_TEST_SUITE_P(descriptions, colour_description_test, testing::ValuesIn(colour_cases),
                         [](const testing::TestParamInfo<colour_case>& info) { return info.param.name; });

} // namespace
