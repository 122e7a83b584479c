#include "framebuffer_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const char device_path[] = "/dev/fb0";

// Standard output and standard error must never name the device: the image
// or a message would be written into the screen's memory.
bool keep_off_standard_streams(int& fd)
{
    if (fd != STDOUT_FILENO && fd != STDERR_FILENO)
        return true;
    const int moved = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
    return moved >= 0;
}

} // namespace

framebuffer_device::~framebuffer_device()
{
    release(*this);
}

bool open_framebuffer(framebuffer_device& device)
{
    int fd = open(device_path, O_RDWR);
    if (fd < 0 || !keep_off_standard_streams(fd))
        return false;
    device.fd = fd;
    return true;
}

bool read_fixed_info(framebuffer_device& device)
{
    return ioctl(device.fd, FBIOGET_FSCREENINFO, &device.fixed) == 0;
}

bool read_variable_info(framebuffer_device& device)
{
    return ioctl(device.fd, FBIOGET_VSCREENINFO, &device.variable) == 0;
}

bool reset_pan(framebuffer_device& device)
{
    if (device.variable.xoffset == 0 && device.variable.yoffset == 0)
        return true;
    device.variable.xoffset = 0;
    device.variable.yoffset = 0;
    return ioctl(device.fd, FBIOPAN_DISPLAY, &device.variable) == 0;
}

bool map_framebuffer(framebuffer_device& device)
{
    // The view is built once, its base filled in when mapped, so that the
    // length mapped comes from the very geometry the writer reads.
    const fb_var_screeninfo& variable = device.variable;
    frame_view view{
        nullptr,
        variable.xres,
        variable.yres,
        variable.xoffset,
        variable.yoffset,
        variable.bits_per_pixel / 8,
        device.fixed.line_length,
        layout_of(variable.red, variable.green, variable.blue),
        screen_memory_of(device.fixed),
    };
    size_t length = 0;
    if (!frame_extent(view, &length))
        return false;
    // mmap refuses a length of 0; an empty screen maps its first byte so
    // that every geometry goes through the same steps.
    if (length == 0)
        length = 1;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, device.fd, 0);
    if (base == MAP_FAILED)
        return false;
    device.map_base = static_cast<unsigned char*>(base);
    device.map_length = length;
    view.base = device.map_base;
    device.view = view;
    return true;
}

frame_view make_view(const framebuffer_device& device)
{
    return device.view;
}

void release(framebuffer_device& device)
{
    if (device.map_base != nullptr) {
        munmap(device.map_base, device.map_length);
        device.map_base = nullptr;
        device.map_length = 0;
        device.view = frame_view{};
    }
    if (device.fd >= 0) {
        close(device.fd);
        device.fd = -1;
    }
}
