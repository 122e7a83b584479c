#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture_harness.h"

// Each status's message, byte for byte.
inline constexpr char open_message[] = "Error: cannot open framebuffer device.\n";
inline constexpr char fixed_message[] = "Error reading fixed information.\n";
inline constexpr char variable_message[] = "Error reading variable information.\n";
inline constexpr char map_message[] = "Error: failed to map framebuffer device to memory.\n";
inline constexpr char depth_message[] = "Error: not a 32 bit framebuffer.\n";
inline constexpr char write_message[] = "Error: failed to write image.\n";
inline constexpr char terminal_message[] = "Error: will not write an image to a terminal.\n";

// A screen whose image takes three output buffers (128 KiB each), so that
// a write can come back short in the first buffer, a later one and the
// last, and a write that fails leaves more of the image to come.
inline constexpr uint64_t output_buffer = 128 * 1024;
inline constexpr char three_buffer_screen[] = "xres=300 yres=300";
inline constexpr uint64_t three_buffer_memory = 300 * 300 * 4;
extern const std::string three_buffer_image;

// One run of the shipped binary against the fake, and how it must end.
struct status_case {
    const char* name;
    capture_setup setup;
    int status;  // -1 when a signal ends the run
    const char* err;
    // What reached standard output; unset where nothing that reaches it can
    // be read back (/dev/full, a closed descriptor).
    std::optional<std::string> out = "";
    int signal = 0;
    // With a standard stream closed: the device's descriptors as the log
    // shows them ("opened", "dup", and the closes of 1 and 2).
    std::optional<std::vector<std::string>> device_descriptors = std::nullopt;
};

void PrintTo(const status_case& c, std::ostream* os);

// Every whole run, one row each: each status, the geometries drivers
// report and hostile ones, failing and slow outputs, terminals, closed
// standard streams. The capture tests check every row, and memcheck runs
// every row again under valgrind.
const std::vector<status_case>& status_cases();
