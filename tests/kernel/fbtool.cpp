// The real-kernel tests' own helper, run inside the VM next to rastersnap:
// it sets modes, pans, fills the framebuffer memory with the tests' pattern
// (padding beyond the visible width included) and reports the device state.
//
//   fbtool mode XRES YRES XRES_VIRTUAL YRES_VIRTUAL BITS_PER_PIXEL
//   fbtool pan XOFFSET YOFFSET
//   fbtool fill
//   fbtool state
//   fbtool as-user UID COMMAND [ARG...]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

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

int fill(int fd)
{
    fb_fix_screeninfo fix{};
    if (!request(fd, FBIOGET_FSCREENINFO, &fix, "FBIOGET_FSCREENINFO"))
        return 1;
    void* memory = mmap(nullptr, fix.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "fbtool: mmap: %s\n", std::strerror(errno));
        return 1;
    }
    unsigned char* bytes = static_cast<unsigned char*>(memory);
    for (uint32_t i = 0; i < fix.smem_len; ++i)
        bytes[i] = pattern_byte(i);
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
    std::printf("xres=%u yres=%u xres_virtual=%u yres_virtual=%u xoffset=%u yoffset=%u bits_per_pixel=%u "
                "line_length=%u smem_len=%u xpanstep=%u ypanstep=%u id=%.16s\n",
                var.xres, var.yres, var.xres_virtual, var.yres_virtual, var.xoffset, var.yoffset, var.bits_per_pixel,
                fix.line_length, fix.smem_len, fix.xpanstep, fix.ypanstep, fix.id);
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
    if (std::strcmp(command, "state") == 0)
        return state(open_device());
    std::fprintf(stderr, "usage: fbtool mode|pan|fill|state|as-user ...\n");
    return 2;
}
