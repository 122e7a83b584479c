// Writes to standard output, made to come back as a slow pipe or a signal
// leaves them: FAKE_FB_STDOUT_WRITES is a list of steps, one for each write
// in turn, after which writes pass through. "short:N" hands the first N
// bytes to the real write and returns what it took, so that what reaches
// the output is what the kernel would have taken; "eintr" fails with EINTR,
// writing nothing; "zero" takes nothing and returns 0, as a device's driver
// may; "pass" lets the write through whole. A step ending in "*" ("zero*")
// is taken by every write from there on. Each scheduled write is logged
// with its step (a repeated step only its first 100 times), and so is any
// other write to standard output that takes less than it was given.
#include "preload.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace fake_fb;

bool loaded = false;
// The steps not yet taken.
const char* steps = "";
// Writes logged that took a step ending in "*".
unsigned repeats_logged = 0;

// The next step of the schedule, consumed unless it ends in "*" (given
// without it, and `repeating` set); false when none is left.
bool next_step(char* step, size_t size, bool& repeating)
{
    if (!loaded) {
        loaded = true;
        const char* given = std::getenv("FAKE_FB_STDOUT_WRITES");
        steps = given != nullptr ? given : "";
    }
    const char*& p = steps;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return false;
    const char* start = p;
    size_t n = 0;
    for (; *p != '\0' && *p != ' '; ++p)
        if (n + 1 < size)
            step[n++] = *p;
    repeating = n > 0 && step[n - 1] == '*';
    if (repeating) {
        --n;
        p = start;
    }
    step[n] = '\0';
    return true;
}

ssize_t stdout_write(const void* bytes, size_t count)
{
    char step[32];
    bool repeating = false;
    if (!next_step(step, sizeof step, repeating)) {
        const ssize_t result = real_write()(STDOUT_FILENO, bytes, count);
        if (result < 0 || static_cast<size_t>(result) < count)
            log_line("stdout write count=%zu result=%zd errno=%d", count, result, result < 0 ? errno : 0);
        return result;
    }
    ssize_t result = -1;
    int error = 0;
    if (std::strcmp(step, "pass") == 0) {
        result = real_write()(STDOUT_FILENO, bytes, count);
    } else if (std::strcmp(step, "zero") == 0) {
        result = 0;
    } else if (std::strncmp(step, "short:", 6) == 0) {
        const size_t part = static_cast<size_t>(std::strtoull(step + 6, nullptr, 10));
        result = real_write()(STDOUT_FILENO, bytes, part < count ? part : count);
    } else {
        // A step the fake does not know fails the write, so that a mistyped
        // schedule cannot pass as a capture that coped with it.
        error = std::strcmp(step, "eintr") == 0 ? EINTR : EINVAL;
    }
    if (result < 0 && error == 0)
        error = errno;
    // A program that spins on a repeated step has its first 100 writes
    // logged: enough to show it, too few to fill the disk.
    if (!repeating || ++repeats_logged <= 100)
        log_line("stdout write count=%zu result=%zd errno=%d step=%s", count, result, error, step);
    if (result < 0)
        errno = error;
    return result;
}

} // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    if (fd == STDOUT_FILENO && !is_device(fd))
        return stdout_write(bytes, count);
    return real_write()(fd, bytes, count);
}
