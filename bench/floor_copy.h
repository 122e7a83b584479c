#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The floor program's copy, also timed by the conversion benchmark.
namespace {

// Reads every byte of count pixels once and stores 3 x count bytes of them
// at to, 64 pixels at a time; scratch holds at least 4 x 63 bytes. The last
// quarter of each block is folded into the returned value, so that its loads
// stay in the program.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
uint64_t read_and_store(const unsigned char* from, size_t count, unsigned char* to, unsigned char* scratch,
                        uint64_t folded)
{
    size_t i = 0;
    for (; count - i >= 64; i += 64) {
        std::memcpy(to + 3 * i, from + 4 * i, 192);
        uint64_t rest[8];
        std::memcpy(rest, from + 4 * i + 192, 64);
        for (const uint64_t r : rest)
            folded |= r;
    }
    // The last pixels through the scratch row, which stays in cache.
    std::memcpy(scratch, from + 4 * i, 4 * (count - i));
    std::memcpy(to + 3 * i, scratch, 3 * (count - i));
    return folded;
}

} // namespace
