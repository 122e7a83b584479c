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
