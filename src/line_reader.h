#pragma once

#include <cstddef>

#include "pixel_convert.h"
#include "screen_memory.h"

// Screen memory that the CPU does not cache is read in whole 64-byte cache
// lines into a bounce buffer that stays in the cache; the converter then
// works from there. Every cache line that holds a visible byte is read, and
// no other. Each is read once, in ascending order, where every pixel row
// begins at or after the end of the one before: a stride of at least the
// visible row's bytes (width x bytes per pixel). A smaller stride, which
// the kernel may report and the tool takes (rows that overlap, or all rows
// at one address), hands convert_through_bounce rows that begin before the
// last cache line read, and their cache lines are read again.

constexpr size_t cache_line_bytes = 64;

// One way of reading cache lines, for CPUs that can run it.
struct line_reader {
    const char* name;
    // The memory it is for.
    screen_memory memory;
    bool (*available)();
    // Run once before the first cache line is read; may be null.
    void (*begin)();
    // Copies `lines` cache lines from `from` to `to`, both 64-byte aligned.
    void (*read)(const unsigned char* from, size_t lines, unsigned char* to);
};

// The line readers of the processor built for, fastest first for each
// memory; none where the processor reads every memory the portable way.
struct line_reader_list {
    const line_reader* readers;
    size_t count;
};
line_reader_list line_readers();

// The reader this CPU runs for the memory, or null for the portable
// path: the converter straight from the mapping.
const line_reader* line_reader_for(screen_memory memory);

// 4 KiB: the rows go through it in pieces small enough to stay in the
// first-level cache beside the output being written.
constexpr size_t bounce_lines = 64;

struct bounce_buffer {
    const line_reader* reader = nullptr;
    // The cache line whose copy is at the start of the buffer: the last one
    // read, kept so that the next piece, which may start in it, need not
    // read it again.
    const unsigned char* held = nullptr;
    alignas(64) unsigned char bytes[bounce_lines * cache_line_bytes];
};

// Converts count pixels at from, as converter.row does, reading them
// through the bounce buffer's reader: pieces in any order give the right
// pixels, and which cache lines are read once is said at the top of this
// file. Every cache line that holds a byte of the pixels is read whole; a
// cache line lies inside one page, so it is readable wherever one of its
// bytes is.
void convert_through_bounce(bounce_buffer& bounce, const pixel_converter& converter, const unsigned char* from,
                            size_t count, unsigned char* to);
