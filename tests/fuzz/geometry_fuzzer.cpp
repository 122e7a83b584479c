// libFuzzer target over what a device can report: xres, yres, xoffset,
// yoffset, bits_per_pixel, line_length, how much memory it has, how it
// answers the pan, and its colour description (any fb_bitfield values,
// optional at the end of the input). The tool's own capture steps run
// against it: the program is linked with open, ioctl, mmap, munmap and
// close wrapped (-Wl,--wrap), and those calls on "/dev/fb0" are answered
// here from the input, the mapping being a buffer of exactly the length
// asked for, so the sanitizers catch any read outside it. The image must
// have the size its header states and end with the last visible pixel,
// converted as the layout the tool chose from the description says; that
// layout must itself be one the writer can use; and the device must be
// given back once, with the length it was mapped with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "capture_steps.h"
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

// How the device answers the pan (input byte 28).
enum pan_answer {
    pan_moves_to_origin,  // as a driver does
    pan_refused,
    // Accepted, with the record written back at the offsets the device
    // stays at: the writer then reads away from the origin.
    pan_keeps_offsets,
};

// The device the input describes, and what the program holds of it.
struct fuzz_device {
    fb_fix_screeninfo fixed;
    fb_var_screeninfo variable;
    uint64_t memory;
    pan_answer pan;
    bool open;
    std::vector<unsigned char> mapping;
    bool mapped;
};

fuzz_device fake;
constexpr int device_fd = 1000;

} // namespace

// The C library's own, for every call that is not the device's.
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_ioctl(int fd, unsigned long request, ...);
extern "C" void* __real_mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset);
extern "C" int __real_munmap(void* address, size_t length);
extern "C" int __real_close(int fd);

extern "C" int __wrap_open(const char* path, int flags, ...)
{
    if (std::strcmp(path, "/dev/fb0") == 0) {
        if (fake.open)
            fail("device opened twice");
        fake.open = true;
        return device_fd;
    }
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return __real_open(path, flags, mode);
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (fd != device_fd)
        return __real_ioctl(fd, request, argument);
    switch (request) {
    case FBIOGET_FSCREENINFO:
        std::memcpy(argument, &fake.fixed, sizeof fake.fixed);
        return 0;
    case FBIOGET_VSCREENINFO:
        std::memcpy(argument, &fake.variable, sizeof fake.variable);
        return 0;
    case FBIOPAN_DISPLAY:
        if (fake.pan == pan_refused)
            return -1;
        if (fake.pan == pan_keeps_offsets)
            std::memcpy(argument, &fake.variable, sizeof fake.variable);
        return 0;
    }
    fail("unknown request to the device");
}

extern "C" void* __wrap_mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (fd != device_fd)
        return __real_mmap(address, length, prot, flags, fd, offset);
    if (fake.mapped)
        fail("device mapped twice");
    // The kernel maps whole pages and no more than the device has (a
    // length near SIZE_MAX must not wrap on its way to whole pages).
    if (length == 0 || length > (fake.memory + page - 1) / page * page)
        return MAP_FAILED;
    // A fresh buffer of exactly this length, so that a read past it is
    // outside any allocation.
    fake.mapping = std::vector<unsigned char>(length);
    for (size_t i = 0; i < length; ++i)
        fake.mapping[i] = pattern_byte(i);
    fake.mapped = true;
    return fake.mapping.data();
}

extern "C" int __wrap_munmap(void* address, size_t length)
{
    if (!fake.mapped || address != fake.mapping.data())
        return __real_munmap(address, length);
    if (length != fake.mapping.size())
        fail("unmapped with another length than mapped");
    fake.mapped = false;
    fake.mapping = std::vector<unsigned char>();
    return 0;
}

extern "C" int __wrap_close(int fd)
{
    if (fd != device_fd)
        return __real_close(fd);
    if (!fake.open)
        fail("device closed twice");
    if (fake.mapped)
        fail("device closed before it was unmapped");
    fake.open = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < input_size)
        return 0;
    fake.fixed = fb_fix_screeninfo{};
    fake.variable = fb_var_screeninfo{};
    fake.variable.xres = word(data, 0);
    fake.variable.yres = word(data, 1);
    fake.variable.xoffset = word(data, 2);
    fake.variable.yoffset = word(data, 3);
    fake.variable.bits_per_pixel = word(data, 4);
    fake.fixed.line_length = word(data, 5);
    fake.memory = word(data, 6) % (max_memory + 1);
    fake.pan = (data[28] & 1) != 0 ? pan_moves_to_origin : (data[28] & 2) != 0 ? pan_refused : pan_keeps_offsets;
    fake.variable.red = input_field(data, size, 0);
    fake.variable.green = input_field(data, size, 1);
    fake.variable.blue = input_field(data, size, 2);
    if (fake.open || fake.mapped)
        fail("the device of the last input was not given back");

    // Given back when it goes out of scope, on any return.
    framebuffer_device device;
    if (prepare_capture(device) != capture_ok)
        return 0;
    const frame_view view = make_view(device);
    if (uint64_t{view.width} * view.height > max_pixels)
        return 0;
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
        const uint64_t last = (uint64_t{view.y_offset} + view.height - 1) * view.stride
                              + (uint64_t{view.x_offset} + view.width - 1) * 4;
        unsigned char tail[3];
        if (pread(fd, tail, 3, static_cast<off_t>(header.size() + raster - 3)) != 3)
            fail("raster");
        const unsigned char* p = view.base + last;
        if (tail[0] != channel_of(p, view.layout.red) || tail[1] != channel_of(p, view.layout.green)
            || tail[2] != channel_of(p, view.layout.blue))
            fail("last pixel");
    }
    release(device);
    if (fake.open || fake.mapped)
        fail("the device was not given back");
    return 0;
}
