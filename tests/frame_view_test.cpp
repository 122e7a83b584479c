#include <gtest/gtest.h>

#include "frame_view.h"

namespace {

struct extent_case {
    const char* name;
    frame_view view;
    bool fits;
    uint64_t length;
};

void PrintTo(const extent_case& c, std::ostream* os)
{
    *os << c.name;
}

const extent_case extent_cases[] = {
    {"empty_width", {nullptr, 0, 480, 0, 0, 4, 2560, {}}, true, 0},
    {"empty_height", {nullptr, 640, 0, 7, 9, 4, 2560, {}}, true, 0},
    {"packed_rows", {nullptr, 640, 480, 0, 0, 4, 2560, {}}, true, 640u * 480u * 4u},
    // The last row ends at its last pixel, not at the stride.
    {"padded_rows", {nullptr, 2, 2, 0, 0, 4, 16, {}}, true, 16 + 8},
    {"stride_below_row", {nullptr, 10, 3, 0, 0, 4, 8, {}}, true, 2 * 8 + 40},
    {"offsets", {nullptr, 2, 2, 1, 1, 4, 12, {}}, true, 2 * 12 + 3 * 4},
    // 32-bit products of these wrap to small numbers.
    {"wrapping_32_bit", {nullptr, 1u << 30, 4, 0, 0, 4, 0, {}}, true, (uint64_t{1} << 32)},
    {"product_beyond_64_bit", {nullptr, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, 4, UINT32_MAX, {}}, false, 0},
    // The product wraps and the sum after it does not: the last row, 2^32 - 1
    // + 65538 - 1 = 2^32 + 65536, times a stride of 2^32 - 65535 is
    // 2^64 + 65536, which wraps to 65536, a length that would fit.
    {"product_wraps_to_a_small_length", {nullptr, 1, 65538, 0, UINT32_MAX, 4, UINT32_MAX - 65534, {}}, false, 0},
    // The stride product still fits in 64 bits; adding the row does not.
    {"sum_beyond_64_bit", {nullptr, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, 4, 1u << 31, {}}, false, 0},
};

class frame_extent_test : public testing::TestWithParam<extent_case> {};

TEST_P(frame_extent_test, covers_every_byte_of_the_last_pixel)
{
    const extent_case& c = GetParam();
    size_t length = 12345;
    const bool fits = frame_extent(c.view, &length);
    if (c.fits && c.length > SIZE_MAX) {
        EXPECT_FALSE(fits) << "a length past the address space must not be reported";
        return;
    }
    ASSERT_EQ(fits, c.fits);
    if (fits) {
        EXPECT_EQ(length, c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(geometries, frame_extent_test, testing::ValuesIn(extent_cases),
                         [](const testing::TestParamInfo<extent_case>& info) { return info.param.name; });

} // namespace
