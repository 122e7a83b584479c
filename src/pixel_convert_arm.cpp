#include "pixel_convert.h"

#if defined(__aarch64__) || defined(__arm__)

kernel_list shuffle_kernels()
{
    return kernel_list{nullptr, 0};
}

#endif
