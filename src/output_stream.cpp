/*
 * Gathers bytes in a fixed buffer and writes them out when it is full or at the end. Failure is
 * sticky: later drains write nothing but still empty the buffer, so put_bytes keeps advancing, and
 * finish_output reports it.
 */
#include "output_stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

void drain_output(output_stream& out)
{
    size_t done = 0;
    while (!out.failed && done < out.used) {
        // A short write resumes at done; a return of zero counts as failure, which ends the loop.
        const ssize_t n = write(out.fd, out.buffer + done, out.used - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            out.failed = true;
    }
    out.used = 0;
}

void put_bytes(output_stream& out, const void* bytes, size_t count)
{
    const unsigned char* from = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        if (out.used == output_stream::capacity)
            drain_output(out);
        size_t n = output_stream::capacity - out.used;
        if (n > count)
            n = count;
        std::memcpy(out.buffer + out.used, from, n);
        out.used += n;
        from += n;
        count -= n;
    }
}

bool finish_output(output_stream& out)
{
    drain_output(out);
    return !out.failed;
}
