#include "ppm_writer.h"

#include <cstdio>

#include "pixel_convert.h"

namespace {

void write_header(const frame_view& view, output_stream& out)
{
    char header[32];
    const int n = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n",
                                static_cast<unsigned>(view.width), static_cast<unsigned>(view.height));
    put_bytes(out, header, static_cast<size_t>(n));
}

} // namespace

void write_ppm(const frame_view& view, output_stream& out)
{
    write_header(view, out);
    // An empty row reads nothing, and its address need not lie in the memory.
    if (view.width == 0)
        return;
    // Offsets are taken in 64 bits; frame_extent has proven that every one
    // of them lies inside the memory, so they also fit in a size_t.
    const size_t pixel_size = view.bytes_per_pixel;
    pixel_converter converter;
    prepare_converter(view.layout, converter);
    for (uint64_t y = 0; y < view.height; ++y) {
        const unsigned char* row = view.base + static_cast<size_t>((view.y_offset + y) * view.row_stride)
                                   + static_cast<size_t>(view.x_offset) * pixel_size;
        size_t left = view.width;
        while (left > 0) {
            if (out.used + 3 > output_stream::capacity)
                drain_output(out);
            size_t count = (output_stream::capacity - out.used) / 3;
            if (count > left)
                count = left;
            converter.row(converter, row, count, out.buffer + out.used);
            out.used += 3 * count;
            row += count * pixel_size;
            left -= count;
        }
    }
}
