#pragma once

#include "screen_memory.h"

// The kind of screen memory in words, for the tests' and benchmarks' output.
inline const char* screen_memory_name(screen_memory memory)
{
    switch (memory) {
    case screen_memory::cached:
        return "cached";
    case screen_memory::write_combining:
        return "write-combining";
    case screen_memory::uncached:
        return "uncached";
    }
    return "?";
}
