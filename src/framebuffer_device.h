#pragma once

#include <cstddef>
#include <linux/fb.h>

#include "frame_view.h"

// The one session with /dev/fb0. It owns the descriptor and the mapping,
// cannot be copied, and gives each back exactly once: by release, or by the
// destructor when a run ends early.
struct framebuffer_device {
    int fd = -1;
    fb_fix_screeninfo fixed{};
    fb_var_screeninfo variable{};
    unsigned char* map_base = nullptr;
    size_t map_length = 0;
    // The screen as the image writer reads it, over the mapping; set by
    // map_framebuffer from the records as the pan left them, and the very
    // geometry the mapping was sized for.
    frame_view view{};

    framebuffer_device() = default;
    framebuffer_device(const framebuffer_device&) = delete;
    framebuffer_device& operator=(const framebuffer_device&) = delete;
    ~framebuffer_device();
};

// Each step returns false on failure and is called only after the one
// before it succeeded.
bool open_framebuffer(framebuffer_device& device);
bool read_fixed_info(framebuffer_device& device);
bool read_variable_info(framebuffer_device& device);
// Pans to the origin when either offset is set; the display stays there.
bool reset_pan(framebuffer_device& device);
// Maps every byte the view reads (at least one); false when that length
// overflows or the mapping is refused.
bool map_framebuffer(framebuffer_device& device);
// The screen as the image writer reads it, over the mapping: the view
// map_framebuffer sized the mapping by.
frame_view make_view(const framebuffer_device& device);
// Unmaps, then closes; safe to call again.
void release(framebuffer_device& device);
