#pragma once

#include <cstddef>

#include "pixel_convert.h"
#include "screen_memory.h"

// Screen memory that the processor does not cache is read in whole 64-byte
// lines, in ascending order and each line once, into a bounce buffer that
// stays in the cache; the converter then works from there.

constexpr size_t cache_line_bytes = 64;

// One way of reading lines, for processors that can run it.
struct line_reader {
    const char* name;
    // The memory it is for.
    screen_memory memory;
    bool (*available)();
    // Run once before the first line is read; may be null.
    void (*begin)();
    // Copies `lines` lines from `from` to `to`, both 64-byte aligned.
    void (*read)(const unsigned char* from, size_t lines, unsigned char* to);
};

// The line readers of the processor built for, fastest first for each
// memory; none where the processor reads every memory the portable way.
struct line_reader_list {
    const line_reader* readers;
    size_t count;
};
line_reader_list line_readers();

// The reader this processor runs for the memory, or null for the portable
// path: the converter straight from the mapping.
const line_reader* line_reader_for(screen_memory memory);

// 4 KiB: the rows go through it in pieces small enough to stay in the
// first-level cache beside the output being written.
constexpr size_t bounce_lines = 64;

struct bounce_buffer {
    const line_reader* reader = nullptr;
    // The line whose copy is at the start of the buffer: the last one read,
    // kept so that the next piece, which may start in it, need not read it
    // again.
    const unsigned char* held = nullptr;
    alignas(64) unsigned char bytes[bounce_lines * cache_line_bytes];
};

// Converts count pixels at from, as converter.row does, reading them
// through the bounce buffer's reader. The pieces of one capture must come
// in ascending order of address. Every line that holds a byte of the
// pixels is read whole; a line lies inside one page, so it is readable
// wherever one of its bytes is.
void convert_through_bounce(bounce_buffer& bounce, const pixel_converter& converter, const unsigned char* from,
                            size_t count, unsigned char* to);
