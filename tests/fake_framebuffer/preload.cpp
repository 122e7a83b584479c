// The log and the lookups the parts of the fake share.
#include "preload.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace fake_fb {

namespace {

using open_fn = int (*)(const char*, int, ...);
using close_fn = int (*)(int);

// Looked up once: the program's output goes through it buffer by buffer.
// (Not a function-local static, whose guard would bring the C++ runtime
// library into the program.)
write_fn next_write = nullptr;

bool log_loaded = false;
const char* log_path = nullptr;

} // namespace

write_fn real_write()
{
    if (next_write == nullptr)
        next_write = real<write_fn>("write");
    return next_write;
}

// The log is opened for each line and closed at once, so it never holds a
// descriptor number the program could be handed.
void log_line(const char* format, ...)
{
    if (!log_loaded) {
        log_loaded = true;
        log_path = std::getenv("FAKE_FB_LOG");
    }
    if (log_path == nullptr)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    size_t length = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
    line[length++] = '\n';
    const int saved = errno;
    const int fd = real<open_fn>("open")(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // With standard output closed the log can be handed descriptor 1;
        // its lines are not the program's output.
        ssize_t ignored = real_write()(fd, line, length);
        (void)ignored;
        real<close_fn>("close")(fd);
    }
    errno = saved;
}

} // namespace fake_fb
