#pragma once

#include <cstdint>
#include <linux/fb.h>

// Where one colour channel lies in a pixel's 32-bit value: `length` bits
// starting `offset` bits from the least significant end. The value is the
// pixel's four bytes read in this processor's byte order, as the kernel's
// fb_bitfield defines it.
struct channel_bits {
    uint32_t offset;
    uint32_t length;
};

// Where red, green and blue lie in a 32-bit pixel.
struct pixel_layout {
    channel_bits red;
    channel_bits green;
    channel_bits blue;
};

// The layout taken when a device's colour description cannot be used: red
// in byte 2 of each pixel, green in byte 1, blue in byte 0, on any byte order.
pixel_layout assumed_layout();

// The device's own description when it is usable (every channel at least
// one bit long, inside the 32 bits, most significant bit on the left, no
// two sharing a bit), the assumed layout otherwise. transp is not used.
pixel_layout layout_of(const fb_bitfield& red, const fb_bitfield& green, const fb_bitfield& blue);

// True when every channel is one whole byte of the pixel; bytes[] then
// holds the byte (0 to 3, in memory order) of red, green and blue.
bool byte_channels(const pixel_layout& layout, unsigned bytes[3]);
