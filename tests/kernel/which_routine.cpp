// Prints the name of the shuffle routine rastersnap's conversion takes on
// this processor ("portable" for none), as the tool itself would choose it
// at run time. Run inside the VM beside a 32-bit rastersnap, where what the
// 64-bit kernel tells a 32-bit process about its processor decides it.
#include <cstdio>

#include "pixel_convert.h"

int main()
{
    pixel_converter converter;
    prepare_converter(assumed_layout(), converter);
    std::printf("%s\n", converter.routine_name);
    return 0;
}
