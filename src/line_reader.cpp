/*
 * Picks a cache-line reader for a kind of screen memory and converts pixels through its bounce
 * buffer. Each pass reads up to 64 aligned lines, converts the whole pixels they hold and keeps
 * the last line for the next pass or call. That carried state lives in the caller's bounce_buffer,
 * whose reader must be set first.
 */
#include "line_reader.h"

#include <cstdint>
#include <cstring>

const line_reader* line_reader_for(screen_memory memory)
{
    const line_reader_list list = line_readers();
    // The first match wins, so table order decides between readers for the same memory.
    for (size_t i = 0; i < list.count; ++i)
        if (list.readers[i].memory == memory && list.readers[i].available())
            return &list.readers[i];
    return nullptr;
}

void convert_through_bounce(bounce_buffer& b, const pixel_converter& converter, const unsigned char* from,
                            size_t count, unsigned char* to)
{
    // Addresses as integers: a cache line may begin before the pixels' memory.
    const uintptr_t end = reinterpret_cast<uintptr_t>(from) + 4 * count;
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    while (at < end) {
        const uintptr_t line = at & ~uintptr_t{cache_line_bytes - 1};
        // Rounds up: 8 bytes starting 60 into a line end at 68, and (68 + 63) / 64 gives 2 lines.
        size_t lines = (end - line + cache_line_bytes - 1) / cache_line_bytes;
        if (lines > bounce_lines)
            lines = bounce_lines;
        // A kept line is already at the start of the buffer, so reading resumes one line later.
        const size_t held = reinterpret_cast<uintptr_t>(b.held) == line ? 1 : 0;
        b.reader->read(reinterpret_cast<const unsigned char*>(line) + held * cache_line_bytes, lines - held,
                       b.bytes + held * cache_line_bytes);
        uintptr_t ready = line + lines * cache_line_bytes;
        if (ready > end)
            ready = end;
        // Whole pixels only; one cut by the end of the buffer is finished
        // in the next piece, from the cache line kept.
        const size_t pixels = (ready - at) / 4;
        converter.row(converter, b.bytes + (at - line), pixels, to);
        at += 4 * pixels;
        to += 3 * pixels;
        // The next pixel starts in this last line or just past it.
        const size_t last = lines - 1;
        if (last > 0)
            std::memcpy(b.bytes, b.bytes + last * cache_line_bytes, cache_line_bytes);
        b.held = reinterpret_cast<const unsigned char*>(line + last * cache_line_bytes);
    }
}

#if !defined(__x86_64__) && !defined(__i386__)
// With an empty list, line_reader_for returns null for every memory.
line_reader_list line_readers()
{
    return line_reader_list{nullptr, 0};
}
#endif
