// A stand-in for /dev/fb0, loaded in front of the C library with LD_PRELOAD.
//
// The device's memory is a file the test prepares (FAKE_FB_MEMORY); opening
// "/dev/fb0" opens that file, so the program's mapping and any stray write
// through a descriptor reach real memory the test can inspect afterwards.
// The framebuffer requests are answered from a geometry the test sets
// (FAKE_FB_GEOMETRY, "xres=640 yres=480 red_offset=0 ..."), one step can be made to fail
// (FAKE_FB_FAIL: open, fixed, variable, pan or map), FAKE_FB_READ_ONLY=1
// refuses opening for writing as the permissions of a read-only user would,
// FAKE_FB_ID is the driver's fix.id ("fake" when unset; up to 16 bytes, the
// last NUL only when shorter), and every request the program makes of the device is appended to
// FAKE_FB_LOG. So is every release of a descriptor or mapping that was
// once the device's, the second and later ones too: a descriptor closed
// twice or a mapping unmapped twice shows as two lines.
//
// A program reaches the device through whichever entry points its build
// settings choose: open, mmap, fcntl and ioctl; open64, mmap64 and fcntl64
// with 64-bit file offsets; __open_2 and __open64_2 from the checked open
// of _FORTIFY_SOURCE; and on 32-bit processors with 64-bit times as well
// (Debian 13's armhf default), __fcntl_time64 and __ioctl_time64. Each is
// defined here under its own name and passes on to the same name in the C
// library.
//
// Beside the device, the same library holds a fault injector for standard
// output (stdout_writes.cpp) and the benchmark's probes (bench_probes.cpp).
#include "preload.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fake_fb;

const char device_path[] = "/dev/fb0";
constexpr int max_fds = 1024;
constexpr int max_maps = 16;

// A mapping of the device, kept after it is unmapped so that a second
// unmapping shows.
struct mapping {
    void* address;
    size_t length;
    size_t mapped;  // the length given to the kernel, rounded to the backing's pages
    bool released;
};

struct fake_state {
    bool loaded = false;
    fb_var_screeninfo variable{};
    uint32_t line_length = 0;
    const char* memory_path = nullptr;
    const char* id = "fake";
    const char* fail = "";
    bool read_only = false;
    bool is_device[max_fds] = {};
    // Descriptors that were the device once; a close of one is logged
    // even when it is no longer the device.
    bool was_device[max_fds] = {};
    mapping maps[max_maps] = {};
};

fake_state state;

using open_fn = int (*)(const char*, int, ...);
using ioctl_fn = int (*)(int, unsigned long, ...);
using mmap_fn = void* (*)(void*, size_t, int, int, int, off_t);
using mmap64_fn = void* (*)(void*, size_t, int, int, int, off64_t);
using munmap_fn = int (*)(void*, size_t);
using close_fn = int (*)(int);
using fcntl_fn = int (*)(int, int, ...);
using dup_fn = int (*)(int);
using dup2_fn = int (*)(int, int);
using dup3_fn = int (*)(int, int, int);

bool failing(const char* step)
{
    return std::strcmp(state.fail, step) == 0;
}

uint32_t geometry_value(const char* geometry, const char* key, uint32_t fallback)
{
    const size_t key_length = std::strlen(key);
    for (const char* p = geometry; p != nullptr && *p != '\0';) {
        if (std::strncmp(p, key, key_length) == 0 && p[key_length] == '=')
            return static_cast<uint32_t>(std::strtoul(p + key_length + 1, nullptr, 0));
        p = std::strchr(p, ' ');
        if (p != nullptr)
            ++p;
    }
    return fallback;
}

// "red_offset=0 red_length=8 red_msb_right=0" and the like.
fb_bitfield colour_field(const char* geometry, const char* channel, uint32_t offset)
{
    char offset_key[32], length_key[32], msb_right_key[32];
    std::snprintf(offset_key, sizeof offset_key, "%s_offset", channel);
    std::snprintf(length_key, sizeof length_key, "%s_length", channel);
    std::snprintf(msb_right_key, sizeof msb_right_key, "%s_msb_right", channel);
    return fb_bitfield{geometry_value(geometry, offset_key, offset), geometry_value(geometry, length_key, 8),
                       geometry_value(geometry, msb_right_key, 0)};
}

void load()
{
    if (state.loaded)
        return;
    state.loaded = true;
    state.memory_path = std::getenv("FAKE_FB_MEMORY");
    const char* fail = std::getenv("FAKE_FB_FAIL");
    state.fail = fail != nullptr ? fail : "";
    const char* id = std::getenv("FAKE_FB_ID");
    if (id != nullptr)
        state.id = id;
    const char* read_only = std::getenv("FAKE_FB_READ_ONLY");
    state.read_only = read_only != nullptr && read_only[0] == '1';

    const char* g = std::getenv("FAKE_FB_GEOMETRY");
    fb_var_screeninfo& v = state.variable;
    v.xres = geometry_value(g, "xres", 4);
    v.yres = geometry_value(g, "yres", 3);
    v.xres_virtual = geometry_value(g, "xres_virtual", v.xres);
    v.yres_virtual = geometry_value(g, "yres_virtual", v.yres);
    v.xoffset = geometry_value(g, "xoffset", 0);
    v.yoffset = geometry_value(g, "yoffset", 0);
    v.bits_per_pixel = geometry_value(g, "bits_per_pixel", 32);
    // By default the description a driver gives for red in byte 2, green in
    // byte 1 and blue in byte 0 on this processor's byte order.
    const bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    v.red = colour_field(g, "red", big_endian ? 8 : 16);
    v.green = colour_field(g, "green", big_endian ? 16 : 8);
    v.blue = colour_field(g, "blue", big_endian ? 24 : 0);
    state.line_length = geometry_value(g, "line_length", v.xres_virtual * (v.bits_per_pixel / 8));
}

bool was_device(int fd)
{
    return fd >= 0 && fd < max_fds && state.was_device[fd];
}

// fd now names the device, or (false) something new that is not.
void mark_device(int fd, bool device)
{
    if (fd < 0 || fd >= max_fds)
        return;
    state.is_device[fd] = device;
    state.was_device[fd] = device;
}

// result is a copy of fd (dup, dup2, dup3, fcntl's F_DUPFD): the device's
// copies are logged and are the device too; a copy of anything else is not.
void note_copy(int fd, int result)
{
    if (is_device(fd))
        log_line("dup fd=%d to=%d", fd, result);
    mark_device(result, is_device(fd));
}

uint64_t memory_size()
{
    struct stat64 st{};
    if (state.memory_path == nullptr || stat64(state.memory_path, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint64_t page_round(uint64_t bytes)
{
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Memory on huge pages (the benchmark's, to map as cheaply as video memory
// is) can only be mapped in whole huge pages.
uint64_t backing_round(int fd, uint64_t bytes)
{
    struct stat64 st{};
    const uint64_t block = fstat64(fd, &st) == 0 && st.st_blksize > 0 ? static_cast<uint64_t>(st.st_blksize) : 1;
    return page_round((bytes + block - 1) / block * block);
}

int open_device(int flags)
{
    load();
    log_line("open flags=%#x", static_cast<unsigned>(flags));
    if (state.memory_path == nullptr || failing("open")) {
        errno = ENOENT;
        return -1;
    }
    if (state.read_only && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    const int fd = real<open_fn>("open")(state.memory_path, flags & (O_ACCMODE | O_CLOEXEC));
    log_line("opened fd=%d", fd);
    mark_device(fd, true);
    return fd;
}

int device_ioctl(int fd, unsigned long request, void* argument)
{
    switch (request) {
    case FBIOGET_FSCREENINFO: {
        log_line("FBIOGET_FSCREENINFO fd=%d", fd);
        if (failing("fixed")) {
            errno = ENOTTY;
            return -1;
        }
        fb_fix_screeninfo fixed{};
        std::memcpy(fixed.id, state.id, std::min(std::strlen(state.id), sizeof fixed.id));
        fixed.smem_len = static_cast<uint32_t>(memory_size());
        fixed.type = FB_TYPE_PACKED_PIXELS;
        fixed.visual = FB_VISUAL_TRUECOLOR;
        fixed.line_length = state.line_length;
        std::memcpy(argument, &fixed, sizeof fixed);
        return 0;
    }
    case FBIOGET_VSCREENINFO:
        log_line("FBIOGET_VSCREENINFO fd=%d", fd);
        if (failing("variable")) {
            errno = EINVAL;
            return -1;
        }
        std::memcpy(argument, &state.variable, sizeof state.variable);
        return 0;
    case FBIOPAN_DISPLAY: {
        fb_var_screeninfo asked{};
        std::memcpy(&asked, argument, sizeof asked);
        const fb_var_screeninfo& v = state.variable;
        const bool same_record = asked.xres == v.xres && asked.yres == v.yres
                                 && asked.xres_virtual == v.xres_virtual
                                 && asked.yres_virtual == v.yres_virtual
                                 && asked.bits_per_pixel == v.bits_per_pixel;
        log_line("FBIOPAN_DISPLAY fd=%d xoffset=%u yoffset=%u%s", fd, asked.xoffset, asked.yoffset,
                 same_record ? "" : " record-changed");
        // The kernel refuses a window that leaves the virtual screen.
        if (failing("pan") || asked.xoffset > v.xres_virtual - v.xres
            || asked.yoffset > v.yres_virtual - v.yres) {
            errno = EINVAL;
            return -1;
        }
        state.variable.xoffset = asked.xoffset;
        state.variable.yoffset = asked.yoffset;
        return 0;
    }
    default:
        log_line("ioctl fd=%d request=%#lx", fd, request);
        errno = ENOTTY;
        return -1;
    }
}

void remember_map(void* address, size_t length, size_t mapped)
{
    for (mapping& m : state.maps) {
        if (m.address == nullptr || m.released) {
            m = {address, length, mapped, false};
            return;
        }
    }
}

// Another mapping at an address the device had: its unmapping is not the
// device's.
void forget_map(void* address)
{
    for (mapping& m : state.maps)
        if (m.released && m.address == address)
            m = {};
}

template <typename F, typename Offset>
void* map_memory(const char* name, void* address, size_t length, int prot, int flags, int fd, Offset offset)
{
    load();
    const F next = real<F>(name);
    if (!is_device(fd)) {
        void* result = next(address, length, prot, flags, fd, offset);
        forget_map(result);
        return result;
    }
    log_line("mmap fd=%d length=%zu prot=%#x flags=%#x offset=%lld", fd, length, static_cast<unsigned>(prot),
             static_cast<unsigned>(flags), static_cast<long long>(offset));
    // As the kernel does: the pages asked for must lie within the device's memory.
    if (failing("map") || offset != 0 || length == 0 || page_round(length) > page_round(memory_size())) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // The kernel maps device memory in full at mmap time, so a capture never
    // takes page faults on it; populating the file's pages does the same.
    const size_t mapped = static_cast<size_t>(backing_round(fd, length));
    void* result = next(address, mapped, prot, flags | MAP_POPULATE, fd, offset);
    if (result != MAP_FAILED) {
        remember_map(result, length, mapped);
        probe_mapped(result);
    }
    return result;
}

// Opening "/dev/fb0" opens the device; any other open passes on to the C
// library's entry point of the name the program called, and what it opens
// is not the device, whatever its number was before.
int pass_open(const char* name, const char* path, int flags, mode_t mode)
{
    if (std::strcmp(path, device_path) == 0)
        return open_device(flags);
    const int fd = real<open_fn>(name)(path, flags, mode);
    mark_device(fd, false);
    return fd;
}

// An ioctl on the device is answered here; any other passes on to the C
// library's entry point of the name the program called.
int pass_ioctl(const char* name, int fd, unsigned long request, void* argument)
{
    load();
    if (is_device(fd))
        return device_ioctl(fd, request, argument);
    return real<ioctl_fn>(name)(fd, request, argument);
}

// The C library's fcntl names read the argument of the lock commands
// differently, so each passes on to its own; a moved device descriptor
// stays the device.
int pass_fcntl(const char* name, int fd, int command, void* argument)
{
    const int result = real<fcntl_fn>(name)(fd, command, argument);
    if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && result >= 0)
        note_copy(fd, result);
    return result;
}

} // namespace

bool fake_fb::is_device(int fd)
{
    return fd >= 0 && fd < max_fds && state.is_device[fd];
}

extern "C" {

// The creation mode is passed only with O_CREAT or O_TMPFILE, as open(2) has it.
#define CREATION_MODE(flags, mode)                                                                                   \
    mode_t mode = 0;                                                                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                           \
        va_list args;                                                                                                \
        va_start(args, flags);                                                                                       \
        mode = va_arg(args, mode_t);                                                                                 \
        va_end(args);                                                                                                \
    }

// The one argument after LAST of ioctl and fcntl, an integer or a pointer,
// read as a pointer, as the C library itself reads it.
#define POINTER_ARGUMENT(last, argument)                                                                             \
    va_list args;                                                                                                    \
    va_start(args, last);                                                                                            \
    void* argument = va_arg(args, void*);                                                                            \
    va_end(args);

int open(const char* path, int flags, ...)
{
    CREATION_MODE(flags, mode)
    return pass_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    CREATION_MODE(flags, mode)
    return pass_open("open64", path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    return open(path, flags);
}

int __open64_2(const char* path, int flags)
{
    return open64(path, flags);
}

int ioctl(int fd, unsigned long request, ...)
{
    POINTER_ARGUMENT(request, argument)
    return pass_ioctl("ioctl", fd, request, argument);
}

void* mmap(void* address, size_t length, int prot, int flags, int fd, off_t offset)
{
    return map_memory<mmap_fn>("mmap", address, length, prot, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int prot, int flags, int fd, off64_t offset)
{
    return map_memory<mmap64_fn>("mmap64", address, length, prot, flags, fd, offset);
}

// length= is what the program passed, mapped= what the fake had mapped
// for it: the length the program asked for, rounded up to whole pages of
// the memory's file. An unmapping with the asked length takes the whole.
int munmap(void* address, size_t length)
{
    for (mapping& m : state.maps) {
        if (m.address != nullptr && m.address == address) {
            if (!m.released)
                probe_unmapping();
            log_line("munmap length=%zu mapped=%zu", length, m.mapped);
            if (length == m.length)
                length = m.mapped;
            m.released = true;
        }
    }
    return real<munmap_fn>("munmap")(address, length);
}

int close(int fd)
{
    if (was_device(fd)) {
        log_line("close fd=%d", fd);
        state.is_device[fd] = false;
    }
    return real<close_fn>("close")(fd);
}

int fcntl(int fd, int command, ...)
{
    POINTER_ARGUMENT(command, argument)
    return pass_fcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...)
{
    POINTER_ARGUMENT(command, argument)
    return pass_fcntl("fcntl64", fd, command, argument);
}

// A 32-bit program built with 64-bit times calls these in place of ioctl
// and fcntl (the C library has them from 2.34; a 64-bit one has no others).
#if __TIMESIZE == 32
int __ioctl_time64(int fd, unsigned long request, ...)
{
    POINTER_ARGUMENT(request, argument)
    return pass_ioctl("__ioctl_time64", fd, request, argument);
}

int __fcntl_time64(int fd, int command, ...)
{
    POINTER_ARGUMENT(command, argument)
    return pass_fcntl("__fcntl_time64", fd, command, argument);
}
#endif

int dup(int fd)
{
    const int result = real<dup_fn>("dup")(fd);
    if (result >= 0)
        note_copy(fd, result);
    return result;
}

int dup2(int fd, int target)
{
    const int result = real<dup2_fn>("dup2")(fd, target);
    if (result >= 0 && fd != target)
        note_copy(fd, result);
    return result;
}

int dup3(int fd, int target, int flags)
{
    const int result = real<dup3_fn>("dup3")(fd, target, flags);
    if (result >= 0)
        note_copy(fd, result);
    return result;
}

} // extern "C"
