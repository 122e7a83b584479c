#pragma once

#include <cstdint>

struct test_colour {
    unsigned char red, green, blue;
};

// The colours fbtool paints: the pure ones, white and black, and mixed ones
// whose three bytes all differ, so any exchange of channels shows.
constexpr test_colour test_colours[] = {
    {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0x00, 0x00, 0xff}, {0xff, 0xff, 0xff},
    {0x00, 0x00, 0x00}, {0x12, 0x34, 0x56}, {0xfe, 0xdc, 0xba}, {0x80, 0xc0, 0x01},
};
constexpr uint32_t test_colour_count = sizeof test_colours / sizeof test_colours[0];

// The screen shows the colours as vertical bands, in four strips each
// shifted one colour along, so pixel rows in the wrong order show as well.
inline test_colour test_colour_at(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    const uint64_t band = uint64_t{x} * test_colour_count / width;
    const uint64_t strip = uint64_t{y} * 4 / height;
    return test_colours[(band + strip) % test_colour_count];
}
