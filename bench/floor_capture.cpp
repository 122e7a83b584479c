// The floor a capture cannot beat: the same device session as rastersnap,
// every visible byte of the screen read once, and the image's number of
// bytes stored into the same output buffer and handed to the kernel in the
// same write calls, with no conversion between the two.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "framebuffer_device.h"
#include "output_stream.h"

namespace {

output_stream out{STDOUT_FILENO};

// One row of the widest screen the benchmark uses and more; a row this
// size stays in the first-level cache between the read and the store.
constexpr size_t scratch_pixels = 8192;
unsigned char scratch[4 * scratch_pixels];

} // namespace

int main()
{
    framebuffer_device device;
    if (!open_framebuffer(device) || !read_fixed_info(device) || !read_variable_info(device)
        || !reset_pan(device) || !map_framebuffer(device))
        return 1;
    if (device.variable.bits_per_pixel != 32)
        return 5;
    const frame_view view = make_view(device);
    if (view.width > scratch_pixels)
        return 1;
    char header[32];
    const int n = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", view.width, view.height);
    put_bytes(out, header, static_cast<size_t>(n));
    for (size_t y = 0; y < view.height; ++y) {
        const unsigned char* row = view.base + (view.y_offset + y) * view.row_stride + size_t{view.x_offset} * 4;
        // memcpy is the cheapest way to read every byte of the row.
        std::memcpy(scratch, row, 4 * size_t{view.width});
        // Three of every four bytes go out, chunked exactly as rastersnap
        // fills its buffer, so that both make the same write calls.
        const unsigned char* from = scratch;
        size_t left = view.width;
        while (left > 0) {
            if (out.used + 3 > output_stream::capacity)
                drain_output(out);
            size_t count = (output_stream::capacity - out.used) / 3;
            if (count > left)
                count = left;
            std::memcpy(out.buffer + out.used, from, 3 * count);
            out.used += 3 * count;
            from += 4 * count;
            left -= count;
        }
    }
    const bool written = finish_output(out);
    release(device);
    return written ? 0 : 6;
}
