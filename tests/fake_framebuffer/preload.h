#pragma once

// What the parts of the preloaded fake share: the C library's own entry
// points, the log, and which descriptors are the device. Everything here
// lives in namespace fake_fb so that none of it can stand in for a name of
// the program's; only the C library's names are defined outside it.
//
// The C library's headers would rename open to open64, mmap to mmap64 and
// fcntl to __fcntl_time64 under 64-bit offsets and times, clashing with the
// definitions of those names here, so the fake is compiled without them.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS

#include <cstddef>
#include <dlfcn.h>
#include <sys/types.h>

namespace fake_fb {

// The next definition of NAME after the fake's: the C library's.
template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using write_fn = ssize_t (*)(int, const void*, size_t);

// The C library's write, looked up once.
write_fn real_write();

// Appends a line to FAKE_FB_LOG, when set.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when fd is the device now (opened on "/dev/fb0", or a copy of it).
bool is_device(int fd);

// The benchmark's probes, which the device calls as it maps and unmaps.
void probe_mapped(const void* address);
void probe_unmapping();

} // namespace fake_fb
