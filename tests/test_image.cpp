#include "test_image.h"

std::string expected_image(uint32_t width, uint32_t height, uint32_t stride)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t pixel = y * stride + x * 4;
            image += static_cast<char>(pattern_byte(pixel + 2));
            image += static_cast<char>(pattern_byte(pixel + 1));
            image += static_cast<char>(pattern_byte(pixel));
        }
    }
    return image;
}

std::string expected_image_described(uint32_t width, uint32_t height, uint32_t stride, const colour_field& red,
                                     const colour_field& green, const colour_field& blue, bool big_endian)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t at = y * stride + x * 4;
            uint32_t pixel = 0;
            for (uint64_t k = 0; k < 4; ++k)
                pixel |= uint32_t{pattern_byte(at + k)} << (big_endian ? 24 - 8 * k : 8 * k);
            image += static_cast<char>(channel_to_8_bits(pixel, red.offset, red.length));
            image += static_cast<char>(channel_to_8_bits(pixel, green.offset, green.length));
            image += static_cast<char>(channel_to_8_bits(pixel, blue.offset, blue.length));
        }
    }
    return image;
}
