#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture_harness.h"
#include "output_stream.h"
#include "status_messages.h"

// A screen whose image takes three of the tool's output buffers, so that
// a write can come back short in the first buffer, a later one and the
// last, and a write that fails leaves more of the image to come.
inline constexpr uint64_t output_buffer = output_stream::capacity;
inline constexpr char three_buffer_screen[] = "xres=300 yres=300";
inline constexpr uint64_t three_buffer_memory = 300 * 300 * 4;
static_assert(300 * 300 * 3 > 2 * output_buffer && 300 * 300 * 3 + 20 <= 3 * output_buffer,
              "the three-buffer screen no longer spans three output buffers");
extern const std::string three_buffer_image;

// What a run leaves on standard error: its status's message (as
// tests/status_messages has it), or nothing (a success, a signal, or
// standard error closed).
enum standard_error { says_its_message, says_nothing };

// One run of the shipped binary against the fake, and how it must end.
struct status_case {
    const char* name;
    capture_setup setup;
    int status;  // -1 when a signal ends the run
    standard_error err;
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
