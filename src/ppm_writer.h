#pragma once

#include "frame_view.h"
#include "output_stream.h"

// The image's header, "P6\n<width> <height>\n255\n".
void write_ppm_header(const frame_view& view, output_stream& out);

// Writes the view as a binary PPM (P6, maxval 255), each pixel's red, green
// and blue taken where the view's layout puts them. The view's pixels must
// be 4 bytes and its memory must hold frame_extent bytes.
// Write failures are left in the stream for the caller to check.
void write_ppm(const frame_view& view, output_stream& out);

// The same through the given line reader (null: the portable path) in place
// of the one this processor runs for the view's memory.
struct line_reader;
void write_ppm(const frame_view& view, output_stream& out, const line_reader* reader);
