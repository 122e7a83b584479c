#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel_layout.h"

struct pixel_converter;

// Converts `count` 32-bit pixels at `from` (any alignment) into 3 x count
// bytes, red, green and blue, at `to`. Touches no byte outside either.
using row_function = void (*)(const pixel_converter& converter, const unsigned char* from, size_t count,
                              unsigned char* to);

// One implementation of the byte shuffle, for processors that can run it.
struct shuffle_routine {
    const char* name;
    // True when this processor has the instructions it uses.
    bool (*available)();
    // Builds its shuffle control for these source bytes (red, green, blue).
    void (*prepare)(const unsigned (&source_byte)[3], pixel_converter& converter);
    row_function row;
};

// Everything a conversion needs, settled once per capture so that the
// per-row work is the row function alone.
struct pixel_converter {
    row_function row = nullptr;
    // The shuffle routine prepared, by name ("portable" for none), for
    // reports: nothing chooses by it.
    const char* routine_name = "portable";
    // Byte layouts: the byte of each pixel (memory order) that holds red,
    // green and blue.
    unsigned source_byte[3] = {};
    // The x86 routines' shuffle control (up to three 64-byte vectors).
    alignas(64) unsigned char control[192] = {};
    // The NEON routine's arrangement: which of its 24 loops, one for each
    // choice of three distinct bytes, this layout takes.
    unsigned arrangement = 0;
    // Other layouts: channel c of a pixel whose value is v is
    // (((v >> shift[c]) & mask[c]) * multiplier[c] + 0x8000) >> 16. Pixels
    // are brought to that form in words of their own, which `pack` then
    // shuffles into the output like any byte layout.
    uint32_t shift[3] = {};
    uint32_t mask[3] = {};
    uint32_t multiplier[3] = {};
    row_function pack = nullptr;
};

// The shuffle routines of the processor built for, fastest first. Each is
// listed whether or not the CPU it runs on can run it; none where the
// processor has no vector routines.
struct routine_list {
    const shuffle_routine* routines;
    size_t count;
};
routine_list shuffle_routines();

// The fastest conversion this processor can run for the layout.
void prepare_converter(const pixel_layout& layout, pixel_converter& converter);

// The conversion with a chosen shuffle routine (nullptr: the portable one),
// which must be available; layouts that are not byte shuffles ignore it.
void prepare_converter_with(const pixel_layout& layout, const shuffle_routine* routine, pixel_converter& converter);

// The portable byte shuffle. The NEON routine also finishes the pixels
// after its last whole block with it, and the SSSE3 and AVX2 routines take
// rows under 4 pixels through it; their longer rows end in vector blocks
// that overlap the last one, and AVX-512's in masked loads and stores.
void shuffle_row_portable(const pixel_converter& converter, const unsigned char* from, size_t count,
                          unsigned char* to);
