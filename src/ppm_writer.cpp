/*
 * Turns a view into a PPM by queuing the header, then converting rows straight into the stream's
 * buffer, through a bounce buffer when there is a line reader.
 */
#include "ppm_writer.h"

#include <cstdio>

#include "line_reader.h"
#include "pixel_convert.h"
#include "row_chunks.h"

void write_ppm_header(const frame_view& view, output_stream& out)
{
    // Two ten-digit sizes make 3 + 10 + 1 + 10 + 5 = 29 characters, 30 with the NUL, so n is never
    // a truncated length.
    char header[32];
    const int n = std::snprintf(header, sizeof header, "P6\n%u %u\n255\n",
                                static_cast<unsigned>(view.width), static_cast<unsigned>(view.height));
    put_bytes(out, header, static_cast<size_t>(n));
}

void write_ppm(const frame_view& view, output_stream& out)
{
    write_ppm(view, out, line_reader_for(view.memory));
}

void write_ppm(const frame_view& view, output_stream& out, const line_reader* reader)
{
    write_ppm_header(view, out);
    pixel_converter converter;
    prepare_converter(view.layout, converter);
    bounce_buffer bounce;
    bounce.reader = reader;
    if (bounce.reader != nullptr && bounce.reader->begin != nullptr)
        bounce.reader->begin();
    // Nothing drains after the last chunk, so the image's end is still in out's buffer on return.
    put_rows(view, out, [&converter, &bounce](const unsigned char* from, size_t count, unsigned char* to) {
        if (bounce.reader != nullptr)
            convert_through_bounce(bounce, converter, from, count, to);
        else
            converter.row(converter, from, count, to);
    });
}
