#include "frame_view.h"

bool frame_extent(const frame_view& view, size_t* length)
{
    if (view.width == 0 || view.height == 0) {
        *length = 0;
        return true;
    }
    // Row and column counts fit in 33 bits and a pixel's size in 29, so only
    // the product with the stride and the final sum can leave 64 bits.
    const uint64_t last_row = uint64_t{view.y_offset} + view.height - 1;
    const uint64_t last_column = uint64_t{view.x_offset} + view.width - 1;
    uint64_t row_start = 0;
    uint64_t end = 0;
    if (__builtin_mul_overflow(last_row, uint64_t{view.stride}, &row_start))
        return false;
    const uint64_t row_end = (last_column + 1) * view.bytes_per_pixel;
    if (__builtin_add_overflow(row_start, row_end, &end))
        return false;
    if (end > SIZE_MAX)
        return false;
    *length = static_cast<size_t>(end);
    return true;
}
