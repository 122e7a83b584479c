#include "pixel_convert.h"

#if defined(__x86_64__)

kernel_list shuffle_kernels()
{
    return kernel_list{nullptr, 0};
}

#endif
