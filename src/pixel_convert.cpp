#include "pixel_convert.h"

#include <cstring>

namespace {

// Layouts whose channels are not whole bytes: the pixel's value in this
// processor's byte order, each channel cut out and brought to 8 bits.
void convert_row_general(const pixel_converter& c, const unsigned char* from, size_t count, unsigned char* to)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, from + 4 * i, 4);
        to[3 * i + 0] = c.scale[0][(v >> c.shift[0]) & c.mask[0]];
        to[3 * i + 1] = c.scale[1][(v >> c.shift[1]) & c.mask[1]];
        to[3 * i + 2] = c.scale[2][(v >> c.shift[2]) & c.mask[2]];
    }
}

// A channel of 8 bits or more keeps its top 8; a shorter one is scaled to
// 0..255, rounded to nearest, so that its largest value is full intensity.
void prepare_channel(const channel_bits& channel, pixel_converter& c, int index)
{
    if (channel.length >= 8) {
        c.shift[index] = channel.offset + channel.length - 8;
        c.mask[index] = 255;
        for (unsigned v = 0; v < 256; ++v)
            c.scale[index][v] = static_cast<unsigned char>(v);
        return;
    }
    const uint32_t m = (uint32_t{1} << channel.length) - 1;
    c.shift[index] = channel.offset;
    c.mask[index] = m;
    for (uint32_t v = 0; v <= m; ++v)
        c.scale[index][v] = static_cast<unsigned char>((v * 255 + m / 2) / m);
}

} // namespace

void shuffle_row_portable(const pixel_converter& c, const unsigned char* from, size_t count, unsigned char* to)
{
    const unsigned r = c.source_byte[0], g = c.source_byte[1], b = c.source_byte[2];
    for (size_t i = 0; i < count; ++i) {
        to[3 * i + 0] = from[4 * i + r];
        to[3 * i + 1] = from[4 * i + g];
        to[3 * i + 2] = from[4 * i + b];
    }
}

void prepare_converter_with(const pixel_layout& layout, const shuffle_kernel* kernel, pixel_converter& c)
{
    if (byte_channels(layout, c.source_byte)) {
        c.row = shuffle_row_portable;
        if (kernel != nullptr) {
            kernel->prepare(c);
            c.row = kernel->row;
        }
        return;
    }
    prepare_channel(layout.red, c, 0);
    prepare_channel(layout.green, c, 1);
    prepare_channel(layout.blue, c, 2);
    c.row = convert_row_general;
}

void prepare_converter(const pixel_layout& layout, pixel_converter& c)
{
    const kernel_list list = shuffle_kernels();
    const shuffle_kernel* chosen = nullptr;
    for (size_t i = 0; i < list.count && chosen == nullptr; ++i)
        if (list.kernels[i].available())
            chosen = &list.kernels[i];
    prepare_converter_with(layout, chosen, c);
}

#if !defined(__x86_64__) && !defined(__aarch64__) && !defined(__arm__)
kernel_list shuffle_kernels()
{
    return kernel_list{nullptr, 0};
}
#endif
