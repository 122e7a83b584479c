#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_view.h"
#include "output_stream.h"

// The one loop that takes a screen's rows into an output buffer. Each row
// goes in whole chunks of pixels, split where the buffer fills: before a
// chunk, when not one more pixel of out_size bytes fits, `drain` must empty
// the buffer (and set used to 0). convert(from, count, to) turns count
// pixels at from into out_size x count bytes at to. The view's memory must
// hold frame_extent bytes.
template <size_t out_size, typename Convert, typename Drain>
void convert_rows(const frame_view& view, unsigned char* buffer, size_t capacity, size_t& used, Convert convert,
                  Drain drain)
{
    // A copy the conversion cannot reach, so that its fields stay in
    // registers across the calls.
    const frame_view v = view;
    // An empty row reads nothing, and its address need not lie in the memory.
    if (v.width == 0)
        return;
    // Offsets are taken in 64 bits; frame_extent has proven that every one
    // of them lies inside the memory, so they also fit in a size_t.
    const size_t pixel_size = v.bytes_per_pixel;
    for (uint64_t y = 0; y < v.height; ++y) {
        const unsigned char* row = v.base + static_cast<size_t>((v.y_offset + y) * v.stride)
                                   + static_cast<size_t>(v.x_offset) * pixel_size;
        size_t left = v.width;
        while (left > 0) {
            if (used + out_size > capacity)
                drain();
            size_t count = (capacity - used) / out_size;
            if (count > left)
                count = left;
            convert(row, count, buffer + used);
            used += out_size * count;
            row += count * pixel_size;
            left -= count;
        }
    }
}

// The rows as an image's raster, three bytes a pixel, into the output
// stream, which goes to its descriptor as it fills. rastersnap's writer and
// the benchmark's floor program both write through this, so that both make
// the same write calls.
template <typename Convert>
void put_rows(const frame_view& view, output_stream& out, Convert convert)
{
    convert_rows<3>(view, out.buffer, output_stream::capacity, out.used, convert, [&out] { drain_output(out); });
}
