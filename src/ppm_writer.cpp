#include "ppm_writer.h"

#include <cstdio>

namespace {

// The x86-64 baseline has no byte shuffle, so the compiler cannot vectorise
// this loop there; clones for processors that have one are chosen at load
// time. The AVX clone is the same 128-bit loop in three-operand form; there
// is no AVX2 clone, because its shuffles cannot cross 128-bit lanes and the
// permutes that mend that made it slower than memcpy. Elsewhere (aarch64's
// ld4/st3, for one) the plain build vectorises.
#if defined(__x86_64__)
#define PIXEL_LOOP_CLONES __attribute__((target_clones("avx", "ssse3", "default")))
#else
#define PIXEL_LOOP_CLONES
#endif

// Reads each byte on its own so the result is the same on any byte order.
PIXEL_LOOP_CLONES
void convert_pixels(const unsigned char* __restrict from, size_t count, unsigned char* __restrict to)
{
    for (size_t i = 0; i < count; ++i) {
        to[3 * i + 0] = from[4 * i + 2];
        to[3 * i + 1] = from[4 * i + 1];
        to[3 * i + 2] = from[4 * i + 0];
    }
}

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
            convert_pixels(row, count, out.buffer + out.used);
            out.used += 3 * count;
            row += count * pixel_size;
            left -= count;
        }
    }
}
