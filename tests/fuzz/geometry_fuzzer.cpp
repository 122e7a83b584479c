// libFuzzer target over what a device can report: xres, yres, xoffset,
// yoffset, bits_per_pixel, line_length, how much memory it has, and whether
// it accepts the pan, and its colour description (any fb_bitfield values,
// optional at the end of the input). It drives the tool's own mapping-length computation and
// then the image writer over a buffer of exactly the mapped length, so the
// sanitizers catch any read outside the mapping; the image must have the
// size its header states and end with the last visible pixel, converted as
// the layout the tool chose from the description says; that layout must
// itself be one the writer can use.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/fb.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "framebuffer_device.h"
#include "ppm_writer.h"
#include "test_image.h"

namespace {

constexpr size_t input_size = 29;
constexpr size_t colour_words = 9;  // offset, length and msb_right of red, green, blue
constexpr uint64_t max_memory = 2u << 20;  // small, so that runs are many
constexpr uint64_t max_pixels = 1u << 19;
constexpr uint64_t page = 4096;

uint32_t word(const uint8_t* data, size_t index)
{
    const uint8_t* p = data + 4 * index;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

fb_bitfield input_field(const uint8_t* data, size_t size, size_t channel)
{
    if (size < input_size + 4 * colour_words)
        return fb_bitfield{};
    const uint8_t* words = data + input_size;
    return fb_bitfield{word(words, 3 * channel), word(words, 3 * channel + 1), word(words, 3 * channel + 2)};
}

uint64_t channel_mask(const channel_bits& channel)
{
    if (channel.length == 0 || uint64_t{channel.offset} + channel.length > 32)
        fail("layout channel out of range");
    return ((uint64_t{1} << channel.length) - 1) << channel.offset;
}

void check_layout(const pixel_layout& layout)
{
    const uint64_t r = channel_mask(layout.red), g = channel_mask(layout.green), b = channel_mask(layout.blue);
    if ((r & g) != 0 || (r & b) != 0 || (g & b) != 0)
        fail("layout channels overlap");
}

// A channel of the pixel at p, brought to 8 bits.
unsigned char channel_of(const unsigned char* p, const channel_bits& channel)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return channel_to_8_bits(value, channel.offset, channel.length);
}

int image_fd()
{
    static const int fd = memfd_create("image", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < input_size)
        return 0;
    // The device's records only: nothing is opened or mapped.
    framebuffer_device device;
    fb_fix_screeninfo& fixed = device.fixed;
    fb_var_screeninfo& variable = device.variable;
    variable.xres = word(data, 0);
    variable.yres = word(data, 1);
    variable.xoffset = word(data, 2);
    variable.yoffset = word(data, 3);
    variable.bits_per_pixel = word(data, 4);
    fixed.line_length = word(data, 5);
    const uint64_t memory = word(data, 6) % (max_memory + 1);
    variable.red = input_field(data, size, 0);
    variable.green = input_field(data, size, 1);
    variable.blue = input_field(data, size, 2);
    // As the capture does: a device that accepts the pan is read at the
    // origin. A refused pan ends the run, but the view still carries any
    // offsets, so the writer is driven with them too.
    if (data[28] & 1) {
        variable.xoffset = 0;
        variable.yoffset = 0;
    }

    size_t length = 0;
    if (!mapping_length(device, &length))
        return 0;  // status 4: nothing is mapped, nothing read
    // The kernel maps whole pages and no more than the device has.
    if ((length + page - 1) / page > (memory + page - 1) / page)
        return 0;  // status 4
    if (variable.bits_per_pixel != 32)
        return 0;  // status 5
    frame_view view = make_view(device);
    if (uint64_t{view.width} * view.height > max_pixels)
        return 0;

    // A buffer of exactly the mapped length stands in for the mapping.
    std::vector<unsigned char> mapping(length);
    for (size_t i = 0; i < length; ++i)
        mapping[i] = pattern_byte(i);
    view.base = mapping.data();
    check_layout(view.layout);

    const int fd = image_fd();
    if (fd < 0 || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        fail("no image file");
    static output_stream out{fd};
    out.used = 0;
    out.failed = false;
    write_ppm(view, out);
    if (!finish_output(out))
        fail("image write failed");

    const std::string header = "P6\n" + std::to_string(view.width) + " " + std::to_string(view.height) + "\n255\n";
    const uint64_t raster = uint64_t{view.width} * view.height * 3;
    if (static_cast<uint64_t>(lseek(fd, 0, SEEK_END)) != header.size() + raster)
        fail("image size differs from its header");
    std::string head(header.size(), '\0');
    if (pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) || head != header)
        fail("header");
    if (raster > 0) {
        const uint64_t last = (uint64_t{view.y_offset} + view.height - 1) * view.row_stride
                              + (uint64_t{view.x_offset} + view.width - 1) * 4;
        unsigned char tail[3];
        if (pread(fd, tail, 3, static_cast<off_t>(header.size() + raster - 3)) != 3)
            fail("raster");
        const unsigned char* p = mapping.data() + last;
        if (tail[0] != channel_of(p, view.layout.red) || tail[1] != channel_of(p, view.layout.green)
            || tail[2] != channel_of(p, view.layout.blue))
            fail("last pixel");
    }
    return 0;
}
