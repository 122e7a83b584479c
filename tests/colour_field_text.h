#pragma once

#include <cstdio>

#include "test_image.h"

// A colour field as fbtool state prints it, "OFFSET/LENGTH/MSB_RIGHT"
// ("16/8/0"); false unless the text is that and the field lies inside the
// 32 bits of a pixel.
inline bool parse_colour_field(const char* text, colour_field& field)
{
    unsigned long offset = 0, length = 0, msb_right = 0;
    char end = 0;
    if (std::sscanf(text, "%lu/%lu/%lu%c", &offset, &length, &msb_right, &end) != 3 || length == 0 || length > 32
        || offset > 32 - length)
        return false;
    field = {offset, length, msb_right};
    return true;
}
