// The real-kernel tests' own helper, run inside the VM next to rastersnap:
// it sets modes, pans, fills the framebuffer memory with the tests' pattern
// (padding beyond the visible width included) or paints the tests' colours
// on the visible screen, and reports the device state.
//
//   fbtool mode XRES YRES XRES_VIRTUAL YRES_VIRTUAL BITS_PER_PIXEL
//   fbtool pan XOFFSET YOFFSET
//   fbtool fill
//   fbtool colours
//   fbtool state
//   fbtool digest FILE
//   fbtool as-user UID COMMAND [ARG...]
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kernel/test_colours.h"
#include "pixel_layout.h"
#include "test_image.h"

namespace {

int open_device()
{
    const int fd = open("/dev/fb0", O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "fbtool: /dev/fb0: %s\n", std::strerror(errno));
        std::exit(2);
    }
    return fd;
}

bool request(int fd, unsigned long what, void* record, const char* name)
{
    if (ioctl(fd, what, record) == 0)
        return true;
    std::fprintf(stderr, "fbtool: %s: %s\n", name, std::strerror(errno));
    return false;
}

uint32_t number(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

int set_mode(int fd, char** argv)
{
    fb_var_screeninfo var{};
    if (!request(fd, FBIOGET_VSCREENINFO, &var, "FBIOGET_VSCREENINFO"))
        return 1;
    var.xres = number(argv[0]);
    var.yres = number(argv[1]);
    var.xres_virtual = number(argv[2]);
    var.yres_virtual = number(argv[3]);
    var.bits_per_pixel = number(argv[4]);
    var.xoffset = 0;
    var.yoffset = 0;
    var.activate = FB_ACTIVATE_NOW;
    return request(fd, FBIOPUT_VSCREENINFO, &var, "FBIOPUT_VSCREENINFO") ? 0 : 1;
}

int pan(int fd, char** argv)
{
    fb_var_screeninfo var{};
    if (!request(fd, FBIOGET_VSCREENINFO, &var, "FBIOGET_VSCREENINFO"))
        return 1;
    var.xoffset = number(argv[0]);
    var.yoffset = number(argv[1]);
    return request(fd, FBIOPAN_DISPLAY, &var, "FBIOPAN_DISPLAY") ? 0 : 1;
}

unsigned char* map_and_fill(int fd, const fb_fix_screeninfo& fix)
{
    void* memory = mmap(nullptr, fix.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "fbtool: mmap: %s\n", std::strerror(errno));
        return nullptr;
    }
    unsigned char* bytes = static_cast<unsigned char*>(memory);
    for (uint32_t i = 0; i < fix.smem_len; ++i)
        bytes[i] = pattern_byte(i);
    return bytes;
}

int fill(int fd)
{
    fb_fix_screeninfo fix{};
    if (!request(fd, FBIOGET_FSCREENINFO, &fix, "FBIOGET_FSCREENINFO"))
        return 1;
    unsigned char* memory = map_and_fill(fd, fix);
    if (!memory)
        return 1;
    munmap(memory, fix.smem_len);
    return 0;
}

// The colours are painted only where the tool takes the description as
// the device gives it, so that both read the same channels.
bool described_as_given(const fb_var_screeninfo& var)
{
    const pixel_layout l = layout_of(var.red, var.green, var.blue);
    const auto same = [](const channel_bits& c, const fb_bitfield& f) {
        return c.offset == f.offset && c.length == f.length && f.msb_right == 0;
    };
    return same(l.red, var.red) && same(l.green, var.green) && same(l.blue, var.blue);
}

uint32_t mask_of(const fb_bitfield& f)
{
    return static_cast<uint32_t>(((uint64_t{1} << f.length) - 1) << f.offset);
}

// An 8-bit channel value stored in a field of the given length: shifted up
// when longer, so its top 8 bits are the value; rounded to nearest when shorter.
uint32_t encode(unsigned char value, const fb_bitfield& f)
{
    const uint64_t v = f.length >= 8 ? uint64_t{value} << (f.length - 8)
                                     : (uint64_t{value} * ((1u << f.length) - 1) + 127) / 255;
    return static_cast<uint32_t>(v << f.offset);
}

// The memory is filled with the pattern, then the visible screen painted
// with the tests' colours, each pixel's 32-bit value built as the device
// describes it and stored in this processor's byte order; the bits no
// channel claims are set, so a capture that reads them shows.
int paint_colours(int fd)
{
    fb_fix_screeninfo fix{};
    fb_var_screeninfo var{};
    if (!request(fd, FBIOGET_FSCREENINFO, &fix, "FBIOGET_FSCREENINFO")
        || !request(fd, FBIOGET_VSCREENINFO, &var, "FBIOGET_VSCREENINFO"))
        return 1;
    if (var.bits_per_pixel != 32 || !described_as_given(var)) {
        std::fprintf(stderr, "fbtool: colours need 32-bit pixels with a usable colour description\n");
        return 1;
    }
    if (var.xres == 0 || var.yres == 0
        || (uint64_t{var.yoffset} + var.yres - 1) * fix.line_length + (uint64_t{var.xoffset} + var.xres) * 4
               > fix.smem_len) {
        std::fprintf(stderr, "fbtool: the visible screen does not lie in the memory\n");
        return 1;
    }
    unsigned char* memory = map_and_fill(fd, fix);
    if (!memory)
        return 1;
    const uint32_t unclaimed = ~(mask_of(var.red) | mask_of(var.green) | mask_of(var.blue));
    for (uint32_t y = 0; y < var.yres; ++y) {
        for (uint32_t x = 0; x < var.xres; ++x) {
            const test_colour c = test_colour_at(x, y, var.xres, var.yres);
            const uint32_t pixel = encode(c.red, var.red) | encode(c.green, var.green) | encode(c.blue, var.blue) | unclaimed;
            std::memcpy(memory + (uint64_t{var.yoffset} + y) * fix.line_length + (uint64_t{var.xoffset} + x) * 4, &pixel, 4);
        }
    }
    munmap(memory, fix.smem_len);
    return 0;
}

int state(int fd)
{
    fb_fix_screeninfo fix{};
    fb_var_screeninfo var{};
    if (!request(fd, FBIOGET_FSCREENINFO, &fix, "FBIOGET_FSCREENINFO")
        || !request(fd, FBIOGET_VSCREENINFO, &var, "FBIOGET_VSCREENINFO"))
        return 1;
    // The colour fields as offset/length/msb_right.
    std::printf("xres=%u yres=%u xres_virtual=%u yres_virtual=%u xoffset=%u yoffset=%u bits_per_pixel=%u "
                "red=%u/%u/%u green=%u/%u/%u blue=%u/%u/%u transp=%u/%u/%u "
                "line_length=%u smem_len=%u xpanstep=%u ypanstep=%u id=%.16s\n",
                var.xres, var.yres, var.xres_virtual, var.yres_virtual, var.xoffset, var.yoffset, var.bits_per_pixel,
                var.red.offset, var.red.length, var.red.msb_right, var.green.offset, var.green.length,
                var.green.msb_right, var.blue.offset, var.blue.length, var.blue.msb_right, var.transp.offset,
                var.transp.length, var.transp.msb_right, fix.line_length, fix.smem_len, fix.xpanstep, fix.ypanstep,
                fix.id);
    return 0;
}

// A digest of FILE's bytes and their count, read through read(), not the
// mapping the tool reads by. It tells an accidental write, not a forged one;
// busybox's md5sum and sha256sum under emulation took most of a scenario's
// time for the same.
int digest(const char* path)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "fbtool: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    static unsigned char chunk[1 << 16];
    uint64_t hash = 0x9e3779b97f4a7c15u, count = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            std::fprintf(stderr, "fbtool: %s: %s\n", path, std::strerror(errno));
            close(fd);
            return 1;
        }
        if (got == 0)
            break;
        for (ssize_t i = 0; i < got; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, chunk + i, got - i < 8 ? got - i : 8);
            hash = (hash ^ (word * 0x87c37b91114253d5u)) * 0x4cf5ad432745937fu;
            hash ^= hash >> 31;
        }
        count += static_cast<uint64_t>(got);
    }
    close(fd);
    std::printf("%016llx %llu\n", static_cast<unsigned long long>(hash), static_cast<unsigned long long>(count));
    return 0;
}

int as_user(char** argv)
{
    const uid_t uid = number(argv[0]);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
        std::fprintf(stderr, "fbtool: cannot become user %u: %s\n", uid, std::strerror(errno));
        return 1;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "fbtool: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}

} // namespace

int main(int argc, char** argv)
{
    const char* command = argc > 1 ? argv[1] : "";
    if (std::strcmp(command, "as-user") == 0 && argc > 3)
        return as_user(argv + 2);
    if (std::strcmp(command, "mode") == 0 && argc == 7)
        return set_mode(open_device(), argv + 2);
    if (std::strcmp(command, "pan") == 0 && argc == 4)
        return pan(open_device(), argv + 2);
    if (std::strcmp(command, "fill") == 0)
        return fill(open_device());
    if (std::strcmp(command, "colours") == 0)
        return paint_colours(open_device());
    if (std::strcmp(command, "state") == 0)
        return state(open_device());
    if (std::strcmp(command, "digest") == 0 && argc == 3)
        return digest(argv[2]);
    std::fprintf(stderr, "usage: fbtool mode|pan|fill|colours|state|digest|as-user ...\n");
    return 2;
}
