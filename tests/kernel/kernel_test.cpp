// Checks what the scenarios run on a real Linux kernel (tests/kernel/init,
// booted by boot-vm) gave: status, exact standard error, the image byte for
// byte against one computed here from the fill pattern and the colour
// description the device reported, or from the colours fbtool painted, the
// pan state the device was left in, and its memory untouched. One build of
// this program checks one boot: vfb, DRM's fbdev emulation (bochs, or cirrus
// at its own 16 bits and at the 32 a video= option asks for) or efifb; every
// scenario is checked twice where the boot ran them again with a 32-bit
// rastersnap (results in 32/), against the same expectations.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kernel/test_colours.h"
#include "read_file.h"
#include "test_image.h"

namespace {

const std::string results = KERNEL_RESULTS_DIR;

bool exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// "xres=320 yres=240 ..." as fbtool state prints it.
std::map<std::string, std::string> state(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(read_file(path));
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

using channel = colour_field;

// "16/8/0" as fbtool state prints a colour field: offset/length/msb_right.
channel parse_channel(const std::string& text)
{
    channel c{};
    char slash1 = 0, slash2 = 0;
    std::istringstream in(text);
    in >> c.offset >> slash1 >> c.length >> slash2 >> c.msb_right;
    EXPECT_TRUE(in && slash1 == '/' && slash2 == '/') << "colour field \"" << text << "\"";
    return c;
}

uint64_t mask_of(const channel& c)
{
    return ((uint64_t{1} << c.length) - 1) << c.offset;
}

bool usable(const channel& r, const channel& g, const channel& b)
{
    for (const channel* c : {&r, &g, &b})
        if (c->length < 1 || c->length > 32 || c->offset + c->length > 32 || c->msb_right != 0)
            return false;
    return (mask_of(r) & mask_of(g)) == 0 && (mask_of(r) & mask_of(b)) == 0 && (mask_of(g) & mask_of(b)) == 0;
}

// The capture of a pattern-filled screen at the origin, with the channels
// where the device's reported description puts them, or the assumed layout
// when it cannot be used. Every kernel booted here is little-endian: a
// pixel's value is its byte 0 plus 256 times byte 1, and so on.
std::string expected_pattern_image(uint32_t width, uint32_t height, uint32_t row_stride,
                                   std::map<std::string, std::string> state)
{
    const channel red = parse_channel(state["red"]), green = parse_channel(state["green"]),
                  blue = parse_channel(state["blue"]);
    if (!usable(red, green, blue))
        return expected_image(width, height, row_stride);
    return expected_image_described(width, height, row_stride, red, green, blue, false);
}

// The capture of a screen fbtool painted with the tests' colours.
std::string expected_colour_image(uint32_t width, uint32_t height)
{
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const test_colour c = test_colour_at(x, y, width, height);
            image += static_cast<char>(c.red);
            image += static_cast<char>(c.green);
            image += static_cast<char>(c.blue);
        }
    }
    return image;
}

enum class picture { none, pattern, colours };

struct image_size {
    uint32_t width, height, row_stride;
};

struct kernel_case {
    const char* name;
    int status;
    const char* err;
    picture shows;
    image_size image;
    uint32_t xoffset_before, yoffset_before;
    // Refused before the device is opened: the pan stays as it was.
    bool device_untouched = false;
};

// Not every boot runs the scenarios that give these.
[[maybe_unused]] const char open_message[] = "Error: cannot open framebuffer device.\n";
[[maybe_unused]] const char write_message[] = "Error: failed to write image.\n";
[[maybe_unused]] const char terminal_message[] = "Error: will not write an image to a terminal.\n";

#if KERNEL_FRAMEBUFFER_EFIFB
// The UEFI firmware's framebuffer: the mode OVMF set, 1280 x 800 at 32 bits,
// no virtual screen beyond it, no panning.
const image_size efi_screen = {1280, 800, 1280 * 4};
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", picture::pattern, efi_screen, 0, 0},
    {"colours", 0, "", picture::colours, efi_screen, 0, 0},
    {"second_capture_stays_at_origin", 0, "", picture::colours, efi_screen, 0, 0},
    {"arguments_ignored", 0, "", picture::colours, efi_screen, 0, 0},
    {"stdin_closed", 0, "", picture::colours, efi_screen, 0, 0},
    // Standard error is closed: the device must not take its number.
    {"stderr_closed", 0, "", picture::colours, efi_screen, 0, 0},
    {"stdout_full", 6, write_message, picture::none, {}, 0, 0},
    {"stdout_closed", 6, write_message, picture::none, {}, 0, 0},
    {"device_missing", 1, open_message, picture::none, {}, 0, 0},
    {"not_a_framebuffer", 2, "Error reading fixed information.\n", picture::none, {}, 0, 0},
    {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
    {"stdout_terminal", 7, terminal_message, picture::none, {}, 0, 0, true},
};
// red, green, blue as fbtool state prints them, then notes the boot must have left.
const char* const colour_description[] = {"16/8/0", "8/8/0", "0/8/0"};
const char* const kernel_notes[] = {
    "framebuffers: 0 EFI VGA;",
    // Built into the kernel: nothing loaded, the bochs DRM driver least of all.
    "modules: ",
    "pan past the virtual height (0,1): refused",
};
#elif KERNEL_FRAMEBUFFER_CIRRUS
// DRM's fbdev emulation over qemu's Cirrus VGA at the depth its driver asks
// for, 16 bits, as on a Raspberry Pi with vc4: refused, with nothing written.
const kernel_case kernel_cases[] = {
    {"depth_16", 5, "Error: not a 32 bit framebuffer.\n", picture::none, {}, 0, 0},
};
const char* const kernel_notes[] = {
    "framebuffers: 0 cirrusdrmfb;",
    "video options:",
    // What fbset -depth 32 asks at run time: the emulation keeps its format.
    "depth 32 asked: refused",
};
#elif KERNEL_FRAMEBUFFER_CIRRUS_32
// The same driver booted with video=VGA-1:1024x768-32, whose depth the
// fbdev emulation takes ahead of the driver's: 1024 x 768 at 32 bits.
const image_size cirrus_screen = {1024, 768, 1024 * 4};
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", picture::pattern, cirrus_screen, 0, 0},
    {"colours", 0, "", picture::colours, cirrus_screen, 0, 0},
};
const char* const colour_description[] = {"16/8/0", "8/8/0", "0/8/0"};
const char* const kernel_notes[] = {
    "framebuffers: 0 cirrusdrmfb;",
    "video options: video=VGA-1:1024x768-32",
};
#elif KERNEL_FRAMEBUFFER_DRM
// DRM's fbdev emulation over qemu's bochs display or standard VGA: 320 x 240
// at 32 bits, twice the height in its virtual screen.
const image_size drm_screen = {320, 240, 320 * 4};
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", picture::pattern, drm_screen, 0, 0},
    {"colours", 0, "", picture::colours, drm_screen, 0, 0},
    {"panned_y_32", 0, "", picture::pattern, drm_screen, 0, 120},
    {"second_capture_stays_at_origin", 0, "", picture::pattern, drm_screen, 0, 0},
    {"arguments_ignored", 0, "", picture::pattern, drm_screen, 0, 0},
    {"stdin_closed", 0, "", picture::pattern, drm_screen, 0, 0},
    // Standard error is closed: the device must not take its number.
    {"stderr_closed", 0, "", picture::pattern, drm_screen, 0, 0},
    {"stdout_full", 6, write_message, picture::none, {}, 0, 0},
    {"stdout_closed", 6, write_message, picture::none, {}, 0, 0},
    {"device_missing", 1, open_message, picture::none, {}, 0, 0},
    {"not_a_framebuffer", 2, "Error reading fixed information.\n", picture::none, {}, 0, 0},
    {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
    {"stdout_terminal_panned", 7, terminal_message, picture::none, {}, 0, 120, true},
};
const char* const colour_description[] = {"16/8/0", "8/8/0", "0/8/0"};
const char* const kernel_notes[] = {
    "framebuffers: 0 bochs-drmdrmfb;",
    "pan to the last window (0,240): accepted",
    "pan past the virtual width (1,0): refused",
};
#else
// The kernel's virtual framebuffer, vfb, whose modes the scenarios set.
const char depth_message[] = "Error: not a 32 bit framebuffer.\n";
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", picture::pattern, {320, 240, 320 * 4}, 0, 0},
    {"colours", 0, "", picture::colours, {320, 240, 320 * 4}, 0, 0},
    // line_length follows the virtual width, 200 pixels, not the visible 160.
    {"panned_wide_virtual_32", 0, "", picture::pattern, {160, 120, 200 * 4}, 24, 48},
    {"second_capture_stays_at_origin", 0, "", picture::pattern, {160, 120, 200 * 4}, 0, 0},
    {"odd_width_32", 0, "", picture::pattern, {317, 31, 317 * 4}, 0, 0},
    {"arguments_ignored", 0, "", picture::pattern, {64, 48, 64 * 4}, 0, 0},
    {"stdin_closed", 0, "", picture::pattern, {64, 48, 64 * 4}, 0, 0},
    {"depth_16_panned", 5, depth_message, picture::none, {}, 0, 100},
    {"depth_8_panned", 5, depth_message, picture::none, {}, 16, 8},
    {"stdout_full", 6, write_message, picture::none, {}, 0, 0},
    {"stdout_closed", 6, write_message, picture::none, {}, 0, 0},
    // Standard error is closed: the message is lost, the status stays.
    {"stderr_closed_depth_16", 5, "", picture::none, {}, 0, 0},
    {"device_missing", 1, open_message, picture::none, {}, 0, 0},
    {"not_a_framebuffer", 2, "Error reading fixed information.\n", picture::none, {}, 0, 0},
    {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
    {"stdout_terminal_panned", 7, terminal_message, picture::none, {}, 24, 48, true},
};
// Red in the low byte, the opposite of the others.
const char* const colour_description[] = {"0/8/0", "8/8/0", "16/8/0"};
const char* const kernel_notes[] = {
    "framebuffers: 0 Virtual FB;",
    "pan to the last window (80,240): accepted",
    "pan past the virtual width (81,0): refused",
};
#endif

// Every check reads what the boot brought back; without a boot (no qemu),
// there is nothing to check.
class vm_results : public testing::Test {
protected:
    void SetUp() override
    {
        if (!exists(results + "/notes"))
            GTEST_SKIP() << "no results from the VM in " << results;
    }
};

// The programs each scenario ran with: the 64-bit rastersnap, and where
// the build has one, the 32-bit one.
struct program_run {
    const char* name;  // empty for the 64-bit program
    std::string dir;
};

std::vector<program_run> program_runs()
{
    std::vector<program_run> runs = {{"", results}};
#ifdef KERNEL_COMPAT_ARCH
    runs.push_back({KERNEL_COMPAT_ARCH, results + "/32"});
#endif
    return runs;
}

struct kernel_run {
    kernel_case scenario;
    program_run program;
};

void PrintTo(const kernel_run& r, std::ostream* os)
{
    *os << r.scenario.name << (r.program.name[0] ? " by the " : "") << r.program.name
        << (r.program.name[0] ? " program" : "");
}

std::vector<kernel_run> kernel_runs()
{
    std::vector<kernel_run> runs;
    for (const program_run& p : program_runs())
        for (const kernel_case& c : kernel_cases)
            runs.push_back({c, p});
    return runs;
}

class kernel_test : public vm_results, public testing::WithParamInterface<kernel_run> {};

TEST_P(kernel_test, matches_what_the_tool_promises)
{
    const kernel_case& c = GetParam().scenario;
    const std::string dir = GetParam().program.dir + "/" + c.name;
    ASSERT_TRUE(exists(dir)) << "the scenario did not run";
    EXPECT_EQ(read_file(dir + "/setup.log"), "");
    EXPECT_EQ(std::stoi(read_file(dir + "/status")), c.status);
    EXPECT_EQ(read_file(dir + "/err"), c.err);

    auto before = state(dir + "/state_before");
    auto after = state(dir + "/state_after");
    EXPECT_EQ(before["xoffset"], std::to_string(c.xoffset_before));
    EXPECT_EQ(before["yoffset"], std::to_string(c.yoffset_before));
    if (c.device_untouched) {
        EXPECT_EQ(after["xoffset"], before["xoffset"]);
        EXPECT_EQ(after["yoffset"], before["yoffset"]);
    } else {
        // Panned to the origin, and left there, whatever the outcome.
        EXPECT_EQ(after["xoffset"], "0");
        EXPECT_EQ(after["yoffset"], "0");
    }
    // Nothing was ever written into the device: not the image, not a message.
    EXPECT_EQ(read_file(dir + "/memory_before"), read_file(dir + "/memory_after"));

    if (c.shows == picture::none) {
        if (exists(dir + "/out")) {
            EXPECT_EQ(read_file(dir + "/out"), "");
        }
        return;
    }
    EXPECT_EQ(after["xres"], std::to_string(c.image.width));
    EXPECT_EQ(after["yres"], std::to_string(c.image.height));
    EXPECT_EQ(after["line_length"], std::to_string(c.image.row_stride));
    if (c.shows == picture::pattern)
        EXPECT_TRUE(read_file(dir + "/out")
                    == expected_pattern_image(c.image.width, c.image.height, c.image.row_stride, after))
            << "the captured image differs from the pattern in the colours the device describes";
    else
        EXPECT_TRUE(read_file(dir + "/out") == expected_colour_image(c.image.width, c.image.height))
            << "the captured image does not show the colours painted";
}

INSTANTIATE_TEST_SUITE_P(scenarios, kernel_test, testing::ValuesIn(kernel_runs()),
                         [](const testing::TestParamInfo<kernel_run>& info) {
                             const program_run& p = info.param.program;
                             return std::string(info.param.scenario.name) + (p.name[0] ? "_" : "") + p.name;
                         });

TEST_F(vm_results, a_user_who_may_only_read_the_device_could_read_it)
{
    const bool ran = std::any_of(std::begin(kernel_cases), std::end(kernel_cases),
                                 [](const kernel_case& c) { return std::string(c.name) == "read_only_user"; });
    if (!ran)
        return; // not among this boot's scenarios
    for (const program_run& p : program_runs())
        EXPECT_TRUE(exists(p.dir + "/read_only_user/user_can_read")) << p.dir;
}

#ifdef KERNEL_COMPAT_ARCH
// What the 64-bit kernel tells a 32-bit process of its processor decides
// the shuffle routine: NEON for armhf on the Cortex-A57, none (qemu64 has no
// SSSE3) for i386.
TEST_F(vm_results, the_32_bit_program_chose_the_expected_shuffle_routine)
{
    EXPECT_EQ(read_file(results + "/32/which_routine"), KERNEL_COMPAT_ROUTINE "\n");
}
#endif

#if KERNEL_FRAMEBUFFER_CIRRUS
// The refusal proves something only on the screen a Raspberry Pi user
// meets: what the driver chose with no video= option, 16-bit RGB565.
TEST_F(vm_results, without_a_video_option_the_driver_gives_16_bit_rgb565)
{
    auto loaded = state(results + "/depth_16/state_before");
    EXPECT_EQ(loaded["bits_per_pixel"], "16");
    EXPECT_EQ(loaded["red"], "11/5/0");
    EXPECT_EQ(loaded["green"], "5/6/0");
    EXPECT_EQ(loaded["blue"], "0/5/0");
    EXPECT_EQ(loaded["xres"], "1024");
    EXPECT_EQ(loaded["yres"], "768");
    EXPECT_EQ(loaded["line_length"], "2048");
}
#else
// The description the colours were painted and the pattern read by: a
// change here would leave the colour checks proving less than they claim.
TEST_F(vm_results, the_driver_describes_its_colours_as_expected)
{
    auto loaded = state(results + "/colours/state_after");
    EXPECT_EQ(loaded["bits_per_pixel"], "32");
    EXPECT_EQ(loaded["red"], colour_description[0]);
    EXPECT_EQ(loaded["green"], colour_description[1]);
    EXPECT_EQ(loaded["blue"], colour_description[2]);
}
#endif

TEST_F(vm_results, the_terminal_scenarios_had_a_terminal_on_standard_output)
{
    for (const program_run& p : program_runs()) {
        for (const kernel_case& c : kernel_cases) {
            if (c.status == 7) {
                EXPECT_TRUE(exists(p.dir + "/" + c.name + "/stdout_was_terminal")) << p.dir << " " << c.name;
            }
        }
    }
}

TEST_F(vm_results, what_the_kernel_did)
{
    const std::string notes = read_file(results + "/notes");
    std::printf("%s%s", read_file(results + "/boot_time").c_str(), notes.c_str());
    for (const char* line : kernel_notes)
        EXPECT_NE(("\n" + notes).find("\n" + std::string(line) + "\n"), std::string::npos)
            << "no line \"" << line << "\" in the notes:\n" << notes;
}

} // namespace
