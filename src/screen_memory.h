#pragma once

#include <linux/fb.h>

#include <cstddef>

// How the kernel maps a framebuffer's memory into the program, as far as
// the device's own records tell it. Nothing new is asked of the kernel.
enum class screen_memory : unsigned char {
    // Ordinary cached pages: the shadow buffers of most DRM drivers, and
    // any device not known to be otherwise.
    cached,
    // Write-combining (x86) or Normal non-cacheable (ARM): every load goes
    // to the device, and a streaming load can bring a whole cache line at once.
    write_combining,
    // Uncached (x86 UC-): every load goes to the device on its own.
    uncached,
};

// The kind of memory a device with this fixed information maps, by its
// driver's id.
screen_memory screen_memory_of(const fb_fix_screeninfo& fixed);

// The drivers known by the fix.id they report, each with the memory its
// mmap gives; every other id is cached. Listed for the tests, which hold it
// to doc/performance.md's table.
struct driver_memory {
    const char* id;
    screen_memory memory;
};
struct driver_memory_list {
    const driver_memory* drivers;
    size_t count;
};
driver_memory_list known_drivers();
