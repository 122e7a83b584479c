#include <cstring>
#include <unistd.h>

#include "capture_status.h"
#include "capture_steps.h"
#include "framebuffer_device.h"
#include "output_stream.h"
#include "ppm_writer.h"

namespace {

// Each status's message. A switch with no default, and -Wswitch an error
// here in every build: a status added to capture_status without its
// message does not compile, and no message is shifted onto the wrong status.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const char* message_of(capture_status status)
{
    switch (status) {
    case capture_ok:
        return "";
    case capture_open_failed:
        return "Error: cannot open framebuffer device.\n";
    case capture_fixed_info_failed:
        return "Error reading fixed information.\n";
    case capture_variable_info_failed:
        return "Error reading variable information.\n";
    case capture_map_failed:
        return "Error: failed to map framebuffer device to memory.\n";
    case capture_not_32_bit:
        return "Error: not a 32 bit framebuffer.\n";
    case capture_write_failed:
        return "Error: failed to write image.\n";
    case capture_stdout_is_terminal:
        return "Error: will not write an image to a terminal.\n";
    }
    return "";
}
#pragma GCC diagnostic pop

// Puts the status's message on standard error and gives the status back.
capture_status report(capture_status status)
{
    // With standard error closed the message is lost; the status still tells.
    const char* message = message_of(status);
    const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    return status;
}

// The output buffer lives outside the stack frame so that its size never
// counts against a small stack on a board.
output_stream standard_output{STDOUT_FILENO};

capture_status capture()
{
    // Screen memory holds whatever was drawn, escape sequences included, and a
    // terminal would both act on it and mangle the image; refused before the
    // device is touched.
    if (isatty(STDOUT_FILENO))
        return report(capture_stdout_is_terminal);
    framebuffer_device device;
    const capture_status prepared = prepare_capture(device);
    if (prepared != capture_ok)
        return report(prepared);
    write_ppm(make_view(device), standard_output);
    const bool written = finish_output(standard_output);
    release(device);
    return written ? capture_ok : report(capture_write_failed);
}

} // namespace

int main()
{
    return capture();
}
