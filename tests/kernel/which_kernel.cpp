// Prints the name of the shuffle kernel rastersnap's conversion takes on
// this processor ("portable" for none), as the tool itself would choose it
// at run time. Run inside the VM beside a 32-bit rastersnap, where what the
// 64-bit kernel tells a 32-bit process about its processor decides it.
#include <cstdio>

#include "pixel_convert.h"

int main()
{
    pixel_converter converter;
    prepare_converter(assumed_layout(), converter);
    const char* name = "portable";
    const kernel_list list = shuffle_kernels();
    for (size_t i = 0; i < list.count; ++i)
        if (converter.row == list.kernels[i].row)
            name = list.kernels[i].name;
    std::printf("%s\n", name);
    return 0;
}
