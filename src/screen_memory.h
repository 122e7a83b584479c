#pragma once

#include <linux/fb.h>

// How the kernel maps a framebuffer's memory into the program, as far as
// the device's own records tell it. Nothing new is asked of the kernel.
enum class screen_memory : unsigned char {
    // Ordinary cached pages: the shadow buffers of most DRM drivers, and
    // any device not known to be otherwise.
    cached,
    // Write-combining (x86) or Normal non-cacheable (ARM): every load goes
    // to the device, and a streaming load can bring a whole line at once.
    write_combining,
    // Uncached (x86 UC-): every load goes to the device on its own.
    uncached,
};

// The kind of memory a device with this fixed information maps, by its
// driver's id.
screen_memory screen_memory_of(const fb_fix_screeninfo& fixed);
