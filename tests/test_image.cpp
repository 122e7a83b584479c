#include "test_image.h"

std::string expected_image(uint32_t width, uint32_t height, uint32_t row_stride)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t pixel = y * row_stride + x * 4;
            image += static_cast<char>(pattern_byte(pixel + 2));
            image += static_cast<char>(pattern_byte(pixel + 1));
            image += static_cast<char>(pattern_byte(pixel));
        }
    }
    return image;
}

namespace {

// A channel's value brought to 8 bits: its top 8 bits when longer, scaled
// to 0..255 and rounded when shorter.
char channel_value(uint32_t pixel, const colour_field& f)
{
    const uint64_t v = (pixel >> f.offset) & ((uint64_t{1} << f.length) - 1);
    if (f.length >= 8)
        return static_cast<char>(v >> (f.length - 8));
    const uint64_t m = (uint64_t{1} << f.length) - 1;
    return static_cast<char>((v * 255 + m / 2) / m);
}

} // namespace

std::string expected_image_described(uint32_t width, uint32_t height, uint32_t row_stride, const colour_field& red,
                                     const colour_field& green, const colour_field& blue, bool big_endian)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t at = y * row_stride + x * 4;
            uint32_t pixel = 0;
            for (uint64_t k = 0; k < 4; ++k)
                pixel |= uint32_t{pattern_byte(at + k)} << (big_endian ? 24 - 8 * k : 8 * k);
            image += channel_value(pixel, red);
            image += channel_value(pixel, green);
            image += channel_value(pixel, blue);
        }
    }
    return image;
}
