// The floor a capture cannot beat: the same device session as rastersnap,
// every visible byte of the screen read once, and the image's number of
// bytes handed to the kernel from the same output buffer in the same write
// calls, with no conversion between the two.
//
// A row first read into a scratch row and then copied on into the buffer
// stores seven bytes per pixel where a conversion stores three, and
// rastersnap's vector kernels beat it by a tenth at 1080p and a sixth at
// 2160p; one memcpy straight into the buffer, four bytes per pixel, is as
// cheap as reading the screen gets without writing a kernel.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "framebuffer_device.h"
#include "output_stream.h"

namespace {

output_stream out{STDOUT_FILENO};

// One row of the widest screen the benchmark uses and more.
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
        const unsigned char* from = view.base + (view.y_offset + y) * view.row_stride + size_t{view.x_offset} * 4;
        size_t left = view.width;
        // Chunked exactly as rastersnap fills its buffer, so that both make
        // the same write calls.
        while (left > 0) {
            if (out.used + 3 > output_stream::capacity)
                drain_output(out);
            size_t count = (output_stream::capacity - out.used) / 3;
            if (count > left)
                count = left;
            // Every byte of the chunk is read by one memcpy into the buffer's
            // unsent part, which serves as the scratch row: each pixel's
            // fourth byte is overwritten by the next pixel, and three bytes
            // per pixel remain. Where four no longer fit, at the buffer's
            // end, the rest go through a scratch row.
            size_t direct = (output_stream::capacity - out.used) / 4;
            if (direct > count)
                direct = count;
            std::memcpy(out.buffer + out.used, from, 4 * direct);
            if (count > direct) {
                std::memcpy(scratch, from + 4 * direct, 4 * (count - direct));
                std::memcpy(out.buffer + out.used + 3 * direct, scratch, 3 * (count - direct));
            }
            out.used += 3 * count;
            from += 4 * count;
            left -= count;
        }
    }
    const bool written = finish_output(out);
    release(device);
    return written ? 0 : 6;
}
