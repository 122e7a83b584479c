#include "capture_cases.h"

#include <csignal>

namespace {

// The default screen.
const std::string small_image = expected_image(5, 3, 20);
// An image larger than a pipe holds, so the writer is still writing when
// the reader goes away.
const char big_screen[] = "xres=512 yres=512";
constexpr uint64_t big_memory = 512 * 512 * 4;
const std::string big_image = expected_image(512, 512, 2048);

std::vector<status_case> make_cases()
{
    return {
        // The steps of a capture, each refused in turn.
        {"screen_at_origin", {}, 0, says_nothing, small_image},
        {"arguments_are_ignored", {.arguments = {"--help", "-o", "file", "/dev/fb1"}}, 0, says_nothing, small_image},
        {"device_missing", {.memory_size = 0}, 1, says_its_message},
        {"open_refused", {.fail = "open"}, 1, says_its_message},
        {"device_only_readable", {.read_only_device = true}, 1, says_its_message},
        {"not_a_framebuffer", {.fail = "fixed"}, 2, says_its_message},
        {"variable_info_refused", {.fail = "variable"}, 3, says_its_message},
        {"pan_refused", {.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3", .fail = "pan"}, 3, says_its_message},
        {"mapping_refused", {.fail = "map"}, 4, says_its_message},
        {"depth_16_mapped_then_refused", {.geometry = "xres=5 yres=3 bits_per_pixel=16"}, 5, says_its_message},
        {"depth_16_unmappable", {.geometry = "xres=5 yres=3 bits_per_pixel=16", .fail = "map"}, 4, says_its_message},
        {"depth_24", {.geometry = "xres=5 yres=3 bits_per_pixel=24"}, 5, says_its_message},
        // Four whole bytes and more: not 32 bits either.
        {"depth_33", {.geometry = "xres=5 yres=3 bits_per_pixel=33"}, 5, says_its_message},
        {"depth_39", {.geometry = "xres=5 yres=3 bits_per_pixel=39"}, 5, says_its_message},

        // Geometries that real drivers report: the exact image.
        // Strides padded to 16 or 32 pixels, as many display controllers need.
        {"stride_padded_to_32_pixels", {.geometry = "xres=1366 yres=768 line_length=5504", .memory_size = 5504 * 768},
         0, says_nothing, expected_image(1366, 768, 5504)},
        {"stride_padded_to_16_pixels", {.geometry = "xres=1279 yres=720 line_length=5120", .memory_size = 5120 * 720},
         0, says_nothing, expected_image(1279, 720, 5120)},
        {"width_not_a_multiple_of_8", {.geometry = "xres=797 yres=3 line_length=3188", .memory_size = 3188 * 3}, 0, says_nothing,
         expected_image(797, 3, 3188)},
        // Double buffering: a virtual screen twice the visible height, shown
        // at the second buffer; the capture pans to the first and takes it.
        {"double_buffered_second_page",
         {.geometry = "xres=640 yres=480 yres_virtual=960 yoffset=480", .memory_size = 640 * 960 * 4}, 0, says_nothing,
         expected_image(640, 480, 2560)},
        {"virtual_screen_larger_than_memory",
         {.geometry = "xres=640 yres=480 yres_virtual=1920", .memory_size = 640 * 480 * 4}, 0, says_nothing,
         expected_image(640, 480, 2560)},
        {"one_pixel", {.geometry = "xres=1 yres=1", .memory_size = 4}, 0, says_nothing, expected_image(1, 1, 4)},
        {"one_column", {.geometry = "xres=1 yres=600 line_length=64", .memory_size = 4096 * 10}, 0, says_nothing,
         expected_image(1, 600, 64)},
        // Rows that overlap, or all the same row: the bytes described are
        // read, and only those.
        {"stride_smaller_than_row", {.geometry = "xres=8 yres=4 line_length=16"}, 0, says_nothing, expected_image(8, 4, 16)},
        {"stride_zero", {.geometry = "xres=8 yres=5 line_length=0"}, 0, says_nothing, expected_image(8, 5, 0)},
        {"last_row_ends_at_the_memory_end",
         {.geometry = "xres=1024 yres=3 line_length=4104", .memory_size = 4104 * 2 + 4096}, 0, says_nothing,
         expected_image(1024, 3, 4104)},
        {"memory_just_large_enough", {.geometry = "xres=1024 yres=4", .memory_size = 16384}, 0, says_nothing,
         expected_image(1024, 4, 4096)},

        // Geometries that do not fit: the mapping's status, never a read
        // outside the memory.
        {"memory_one_page_short", {.geometry = "xres=1024 yres=4", .memory_size = 4096 * 3}, 4, says_its_message},
        {"visible_screen_larger_than_memory", {.geometry = "xres=1920 yres=1080", .memory_size = 1920 * 540 * 4}, 4,
         says_its_message},
        // The largest a 32-bit stride allows: more than any device has.
        {"largest_stride", {.geometry = "xres=1073741823 yres=2 line_length=4294967292", .memory_size = 1 << 20}, 4,
         says_its_message},
        {"largest_screen_overflows_the_length",
         {.geometry = "xres=4294967295 yres=4294967295 line_length=4294967295", .memory_size = 1 << 20}, 4,
         says_its_message},
        {"width_wraps_32_bits_times_4", {.geometry = "xres=1073741824 yres=1 line_length=0", .memory_size = 1 << 20}, 4,
         says_its_message},
        // Sizes from 2^31 up stay unsigned in the header; with the other
        // side 0 the image is the header alone.
        {"height_of_2_to_the_31", {.geometry = "xres=0 yres=2147483648"}, 0, says_nothing, "P6\n0 2147483648\n255\n"},
        {"largest_width", {.geometry = "xres=4294967295 yres=0"}, 0, says_nothing, "P6\n4294967295 0\n255\n"},

        // Outputs that fail: status 6, or the signal, never a cut image
        // reported as success.
        {"stdout_full", {.stdout_path = "/dev/full"}, 6, says_its_message, std::nullopt},
        {"stdout_read_only", {.stdout_read_only = true}, 6, says_its_message},
        // The first write comes back short and the next one fails: the part
        // that was taken is not the whole image.
        {"stdout_reader_takes_part_then_leaves",
         {.geometry = three_buffer_screen, .memory_size = three_buffer_memory, .pipe_reader_bytes = 100,
          .sigpipe_ignored = true},
         6, says_its_message, three_buffer_image.substr(0, 100)},
        {"stdout_reader_leaves_and_sigpipe_ends_the_run",
         {.geometry = big_screen, .memory_size = big_memory, .pipe_reader_bytes = 100}, -1, says_nothing, big_image.substr(0, 100),
         SIGPIPE},
        {"stdout_reader_takes_everything",
         {.geometry = big_screen, .memory_size = big_memory, .pipe_reader_bytes = static_cast<int>(big_image.size()) + 1},
         0, says_nothing, big_image},
        {"stdout_file_size_limit_reached",
         {.geometry = three_buffer_screen, .memory_size = three_buffer_memory, .file_size_limit = 32768}, 6,
         says_its_message, three_buffer_image.substr(0, 32768)},
        // Writes that come back short or interrupted before later ones
        // succeed, as a slow reader or a signal leaves them: the image goes
        // on from the first byte not taken, whole and once.
        {"stdout_short_writes_then_success",
         {.geometry = three_buffer_screen,
          .memory_size = three_buffer_memory,
          .stdout_writes = "short:100 short:1 pass short:65536 short:3 pass short:4000"},
         0, says_nothing, three_buffer_image},
        {"stdout_writes_interrupted_then_success",
         {.geometry = three_buffer_screen,
          .memory_size = three_buffer_memory,
          .stdout_writes = "eintr pass eintr eintr pass eintr"},
         0, says_nothing, three_buffer_image},
        {"stdout_interrupted_between_short_writes",
         {.geometry = three_buffer_screen,
          .memory_size = three_buffer_memory,
          .stdout_writes = "short:100 eintr short:1 eintr pass eintr short:3 eintr"},
         0, says_nothing, three_buffer_image},
        // A write that takes nothing is no progress: the run fails at once,
        // rather than retry (and spin for as long as that goes on).
        {"stdout_write_takes_nothing", {.stdout_writes = "zero"}, 6, says_its_message},
        {"stdout_writes_take_nothing_for_ever", {.stdout_writes = "zero*"}, 6, says_its_message},
        // The output buffer is not on the stack: a small stack limit, as
        // ulimit -s or a board's default gives, does not matter.
        {"small_stack_limit",
         {.geometry = three_buffer_screen, .memory_size = three_buffer_memory, .stack_limit = 64 * 1024}, 0, says_nothing,
         three_buffer_image},

        // A terminal on standard output is refused before anything else:
        // whatever the device or the arguments, it is never opened, so never
        // panned.
        {"stdout_is_a_terminal", {.stdout_terminal = true}, 7, says_its_message},
        {"terminal_device_panned", {.geometry = "xres=5 yres=3 yres_virtual=6 yoffset=3", .stdout_terminal = true}, 7,
         says_its_message},
        {"terminal_device_missing", {.memory_size = 0, .stdout_terminal = true}, 7, says_its_message},
        {"terminal_device_of_another_depth", {.geometry = "xres=5 yres=3 bits_per_pixel=16", .stdout_terminal = true},
         7, says_its_message},
        {"terminal_help_asked", {.arguments = {"--help"}, .stdout_terminal = true}, 7, says_its_message},
        {"terminal_stderr_closed", {.closed = {2}, .stdout_terminal = true}, 7, says_nothing},

        // Closed standard streams: open hands their number to the device,
        // which must never be written through them.
        {"stdin_closed_is_a_valid_device_descriptor", {.closed = {0}}, 0, says_nothing, small_image, 0, {{"opened fd=0"}}},
        {"stdout_closed", {.closed = {1}}, 6, says_its_message, std::nullopt, 0,
         {{"opened fd=1", "dup fd=1 to=3", "close fd=1"}}},
        {"stderr_closed_never_reaches_the_screen", {.geometry = "xres=5 yres=3 bits_per_pixel=16", .closed = {2}}, 5,
         says_nothing, "", 0, {{"opened fd=2", "dup fd=2 to=3", "close fd=2"}}},
        // Moved off 1, the device must not land on 2 either: the failed
        // write's message would go into the screen's memory.
        {"stdout_and_stderr_closed", {.closed = {1, 2}}, 6, says_nothing, std::nullopt, 0,
         {{"opened fd=1", "dup fd=1 to=3", "close fd=1"}}},
    };
}

} // namespace

const std::string three_buffer_image = expected_image(300, 300, 1200);

void PrintTo(const status_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<status_case>& status_cases()
{
    static const std::vector<status_case> cases = make_cases();
    return cases;
}
