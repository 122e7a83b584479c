#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_layout.h"
#include "screen_memory.h"

// What the image writer needs to know of a mapped screen: where it starts
// and how its pixels are laid out. It borrows the memory and never frees it.
struct frame_view {
    const unsigned char* base;
    uint32_t width;
    uint32_t height;
    uint32_t x_offset;
    uint32_t y_offset;
    uint32_t bytes_per_pixel;
    uint32_t stride;
    pixel_layout layout;
    // How the kernel maps it, which decides how it is read.
    screen_memory memory = screen_memory::cached;
};

// Bytes from base to the end of the last visible pixel, 0 for an empty
// screen. False when that count overflows or cannot be addressed here.
bool frame_extent(const frame_view& view, size_t* length);
