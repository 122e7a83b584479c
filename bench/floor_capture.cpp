// The floor a capture cannot beat: the same device session as rastersnap,
// then every visible byte of the screen read once and as many bytes written
// as the image has, with no conversion.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "framebuffer_device.h"
#include "output_stream.h"

namespace {

output_stream out{STDOUT_FILENO};

} // namespace

int main()
{
    framebuffer_device device;
    if (!open_framebuffer(device) || !read_fixed_info(device) || !read_variable_info(device)
        || !reset_pan(device) || !map_framebuffer(device))
        return 1;
    const frame_view view = make_view(device);
    char header[32];
    const int n = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n", view.width, view.height);
    put_bytes(out, header, static_cast<size_t>(n));
    // Each chunk copies a row's four source bytes per pixel into the output
    // buffer and keeps three of them: a memcpy is the cheapest way to read
    // them, and the image bytes leave through the same stream as rastersnap's.
    for (size_t y = 0; y < view.height; ++y) {
        const unsigned char* row = view.base + y * view.row_stride;
        size_t left = view.width;
        while (left > 0) {
            if (out.used + 4 > output_stream::capacity)
                drain_output(out);
            size_t count = (output_stream::capacity - out.used) / 4;
            if (count > left)
                count = left;
            std::memcpy(out.buffer + out.used, row, 4 * count);
            out.used += 3 * count;
            row += 4 * count;
            left -= count;
        }
    }
    return finish_output(out) ? 0 : 6;
}
