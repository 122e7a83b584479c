// Writes the image a correct capture of a pattern-filled 32-bit screen
// (fbtool fill) gives, computed from the pattern and the colour
// description the device reports alone, for the emulated-processor boots
// to compare the tool's capture with inside the machine. Each channel is
// OFFSET/LENGTH/MSB_RIGHT, as fbtool state prints it.
//
//   expected-image WIDTH HEIGHT LINE_LENGTH RED GREEN BLUE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "colour_field_text.h"
#include "test_image.h"

int main(int argc, char** argv)
{
    colour_field channels[3];
    if (argc != 7 || !parse_colour_field(argv[4], channels[0]) || !parse_colour_field(argv[5], channels[1])
        || !parse_colour_field(argv[6], channels[2])) {
        std::fputs("usage: expected-image WIDTH HEIGHT LINE_LENGTH RED GREEN BLUE\n", stderr);
        return 2;
    }
    const auto number = [](const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); };
    const std::string image = expected_image_described(number(argv[1]), number(argv[2]), number(argv[3]),
                                                       channels[0], channels[1], channels[2], false);
    return std::fwrite(image.data(), 1, image.size(), stdout) == image.size() ? 0 : 1;
}
