// The floor a capture cannot beat: the same device session as rastersnap,
// every visible byte of the screen read once, and exactly the image's
// number of bytes stored into the same output buffer and handed to the
// kernel in the same write calls, with no conversion between the two.
//
// Two cheaper-looking floors are not floors. A row read into a scratch row
// and copied on into the buffer stores seven bytes per pixel, and
// rastersnap's vector routines beat it by 8 % at 1080p and 16 to 21 % at
// 2160p; one memcpy of all four bytes straight into the buffer stores four,
// and the routines beat it by 3 % at 2160p. Here each block of pixels is
// loaded once, in the widest vectors the processor has, and three quarters
// of it stored: the routines' loads and stores without their shuffle.
#include <cstdint>
#include <unistd.h>

#include "capture_steps.h"
#include "floor_copy.h"
#include "framebuffer_device.h"
#include "output_stream.h"
#include "ppm_writer.h"
#include "row_chunks.h"

namespace {

output_stream out{STDOUT_FILENO};

unsigned char scratch[4 * 64];

} // namespace

int main()
{
    framebuffer_device device;
    const capture_status prepared = prepare_capture(device);
    if (prepared != capture_ok)
        return prepared;
    const frame_view view = make_view(device);
    // The tool's own header and row loop, so that both make the same write
    // calls with the same sizes.
    write_ppm_header(view, out);
    uint64_t folded = 0;
    put_rows(view, out, [&folded](const unsigned char* from, size_t count, unsigned char* to) {
        folded = read_and_store(from, count, to, scratch, folded);
    });
    // The folded value goes out too, in a byte the image has anyway.
    if (out.used > 0)
        out.buffer[out.used - 1] ^= static_cast<unsigned char>(folded == 0);
    const bool written = finish_output(out);
    release(device);
    return written ? capture_ok : capture_write_failed;
}
