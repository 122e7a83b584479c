#include "capture_steps.h"

capture_status prepare_capture(framebuffer_device& device)
{
    if (!open_framebuffer(device))
        return capture_open_failed;
    if (!read_fixed_info(device))
        return capture_fixed_info_failed;
    if (!read_variable_info(device))
        return capture_variable_info_failed;
    // A refused pan is a failure of the variable information too.
    if (!reset_pan(device))
        return capture_variable_info_failed;
    if (!map_framebuffer(device))
        return capture_map_failed;
    // Checked after the mapping: a screen of another depth has been panned
    // and mapped when it is refused.
    if (device.variable.bits_per_pixel != 32)
        return capture_not_32_bit;
    return capture_ok;
}
