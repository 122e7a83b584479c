// Checks what the scenarios run on a real Linux kernel (tests/kernel/init,
// booted by boot-vm) gave: status, exact standard error, the image byte for
// byte against one computed here from the fill pattern and the colour
// description the device reported, or from the colours fbtool painted, the
// pan state the device was left in, and its memory untouched. Each boot's
// row in tests/kernel/boots names its scenarios; this program, run in the
// boot's directory, checks every scenario of every pass in results/
// against the table of that name below. A scenario that ran without a row
// here, or a row without a result, fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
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

// What the boot brought back, in the boot's directory.
const std::string results = "results";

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

const char open_message[] = "Error: cannot open framebuffer device.\n";
const char write_message[] = "Error: failed to write image.\n";
const char terminal_message[] = "Error: will not write an image to a terminal.\n";
const char depth_message[] = "Error: not a 32 bit framebuffer.\n";
const char fixed_information_message[] = "Error reading fixed information.\n";

// fbtool state's fields that one of a scenario's state files must show.
struct described_state {
    const char* file; // under the scenario results, e.g. "colours/state_after"
    std::vector<std::pair<const char*, const char*>> fields;
};

// What one list of scenarios in init must give.
struct expectations {
    const char* scenarios; // init's SCENARIOS_scenarios, as a boot's row names it
    std::vector<kernel_case> cases;
    // The description the colours were painted and the pattern read by: a
    // change here would leave the image checks proving less than they claim.
    std::vector<described_state> described;
    // Lines the boot must have left in its notes.
    std::vector<const char*> notes;
};

// The UEFI firmware's framebuffer: the mode OVMF set, 1280 x 800 at 32 bits,
// no virtual screen beyond it, no panning.
const image_size efi_screen = {1280, 800, 1280 * 4};
// DRM's fbdev emulation over qemu's bochs display or standard VGA: 320 x 240
// at 32 bits, twice the height in its virtual screen.
const image_size drm_screen = {320, 240, 320 * 4};
// Cirrus booted with video=VGA-1:1024x768-32, whose depth the fbdev
// emulation takes ahead of the driver's: 1024 x 768 at 32 bits.
const image_size cirrus_screen = {1024, 768, 1024 * 4};
// Red in byte 2, as every driver here but vfb puts it.
const described_state colours_red_in_byte_2 = {
    "colours/state_after", {{"bits_per_pixel", "32"}, {"red", "16/8/0"}, {"green", "8/8/0"}, {"blue", "0/8/0"}}};

const expectations all_expectations[] = {
    // The kernel's virtual framebuffer, vfb, whose modes the scenarios set.
    {"vfb",
     {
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
         {"not_a_framebuffer", 2, fixed_information_message, picture::none, {}, 0, 0},
         {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
         {"stdout_terminal_panned", 7, terminal_message, picture::none, {}, 24, 48, true},
     },
     // Red in the low byte, the opposite of the others.
     {{"colours/state_after", {{"bits_per_pixel", "32"}, {"red", "0/8/0"}, {"green", "8/8/0"}, {"blue", "16/8/0"}}}},
     {
         "framebuffers: 0 Virtual FB;",
         "pan to the last window (80,240): accepted",
         "pan past the virtual width (81,0): refused",
     }},
    {"drm",
     {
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
         {"not_a_framebuffer", 2, fixed_information_message, picture::none, {}, 0, 0},
         {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
         {"stdout_terminal_panned", 7, terminal_message, picture::none, {}, 0, 120, true},
     },
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 bochs-drmdrmfb;",
         "pan to the last window (0,240): accepted",
         "pan past the virtual width (1,0): refused",
     }},
    {"efifb",
     {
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
         {"not_a_framebuffer", 2, fixed_information_message, picture::none, {}, 0, 0},
         {"read_only_user", 1, open_message, picture::none, {}, 0, 0},
         {"stdout_terminal", 7, terminal_message, picture::none, {}, 0, 0, true},
     },
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 EFI VGA;",
         // Built into the kernel: nothing loaded, the bochs DRM driver least of all.
         "modules: ",
         "pan past the virtual height (0,1): refused",
     }},
    // DRM's fbdev emulation over qemu's Cirrus VGA at the depth its driver
    // asks for, 16 bits, as on a Raspberry Pi with vc4: refused, with
    // nothing written.
    {"cirrus",
     {
         {"depth_16", 5, depth_message, picture::none, {}, 0, 0},
     },
     // The refusal proves something only on the screen a Raspberry Pi user
     // meets: what the driver chose with no video= option, 16-bit RGB565.
     {{"depth_16/state_before",
       {{"bits_per_pixel", "16"},
        {"red", "11/5/0"},
        {"green", "5/6/0"},
        {"blue", "0/5/0"},
        {"xres", "1024"},
        {"yres", "768"},
        {"line_length", "2048"}}}},
     {
         "framebuffers: 0 cirrusdrmfb;",
         "video options:",
         // What fbset -depth 32 asks at run time: the emulation keeps its format.
         "depth 32 asked: refused",
     }},
    {"cirrus_32",
     {
         {"origin_32", 0, "", picture::pattern, cirrus_screen, 0, 0},
         {"colours", 0, "", picture::colours, cirrus_screen, 0, 0},
     },
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 cirrusdrmfb;",
         "video options: video=VGA-1:1024x768-32",
     }},
};

// Set from the boot's checks file before the tests are registered.
const expectations* expected = nullptr;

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

// One run of the scenarios, with one rastersnap binary; its results are in
// results/LABEL. The first pass's checks carry the scenario's name alone,
// the others' the name and the label (origin_32, origin_32_i386).
struct program_pass {
    std::string label;
    std::string routine; // the shuffle routine its which-routine must report
    bool first;
    std::string dir() const { return results + "/" + label; }
};

// Set from the boot's checks file before the tests are registered.
std::vector<program_pass> passes;

struct kernel_run {
    kernel_case scenario;
    program_pass pass;
};

void PrintTo(const kernel_run& r, std::ostream* os)
{
    *os << r.scenario.name << " by the " << r.pass.label << " program";
}

std::vector<kernel_run> kernel_runs()
{
    std::vector<kernel_run> runs;
    for (const program_pass& p : passes)
        for (const kernel_case& c : expected->cases)
            runs.push_back({c, p});
    return runs;
}

const kernel_case* find_case(const std::string& name)
{
    for (const kernel_case& c : expected->cases)
        if (name == c.name)
            return &c;
    return nullptr;
}

std::vector<std::string> subdirectories(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            struct stat st{};
            if (name != "." && name != ".." && stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class kernel_test : public vm_results, public testing::WithParamInterface<kernel_run> {};

TEST_P(kernel_test, matches_what_the_tool_promises)
{
    const kernel_case& c = GetParam().scenario;
    const std::string dir = GetParam().pass.dir() + "/" + c.name;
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
                             const program_pass& p = info.param.pass;
                             return std::string(info.param.scenario.name) + (p.first ? "" : "_" + p.label);
                         });

// A scenario init ran without a row in the table would never be judged;
// a pass that ran without being named here, likewise.
TEST_F(vm_results, every_scenario_that_ran_has_expectations)
{
    for (const std::string& label : subdirectories(results)) {
        const bool known = std::any_of(passes.begin(), passes.end(),
                                       [&](const program_pass& p) { return p.label == label; });
        EXPECT_TRUE(known) << "a pass ran that nothing checks: " << label;
        if (!known)
            continue;
        for (const std::string& name : subdirectories(results + "/" + label))
            EXPECT_NE(find_case(name), nullptr)
                << "the scenario " << name << " ran (pass " << label << ") with no row in the table \""
                << expected->scenarios << "\" of kernel_test.cpp";
    }
}

TEST_F(vm_results, a_user_who_may_only_read_the_device_could_read_it)
{
    if (find_case("read_only_user") == nullptr)
        return; // not among this boot's scenarios
    for (const program_pass& p : passes)
        EXPECT_TRUE(exists(p.dir() + "/read_only_user/user_can_read")) << p.label;
}

// What the kernel tells each process of its processor decides the shuffle
// routine: qemu64 has no SSSE3, and the Cortex-A57 offers NEON to AArch64
// and AArch32 alike.
TEST_F(vm_results, each_pass_chose_the_expected_shuffle_routine)
{
    for (const program_pass& p : passes)
        EXPECT_EQ(read_file(p.dir() + "/which_routine"), p.routine + "\n") << p.label;
}

TEST_F(vm_results, the_driver_describes_its_screen_as_expected)
{
    for (const program_pass& p : passes) {
        for (const described_state& d : expected->described) {
            auto fields = state(p.dir() + "/" + d.file);
            for (const auto& [field, value] : d.fields)
                EXPECT_EQ(fields[field], value) << p.label << "/" << d.file << ": " << field;
        }
    }
}

TEST_F(vm_results, the_terminal_scenarios_had_a_terminal_on_standard_output)
{
    for (const program_pass& p : passes) {
        for (const kernel_case& c : expected->cases) {
            if (c.status == 7) {
                EXPECT_TRUE(exists(p.dir() + "/" + c.name + "/stdout_was_terminal")) << p.label << " " << c.name;
            }
        }
    }
}

TEST_F(vm_results, what_the_kernel_did)
{
    const std::string notes = read_file(results + "/notes");
    std::printf("%s%s", read_file(results + "/boot_time").c_str(), notes.c_str());
    for (const char* line : expected->notes)
        EXPECT_NE(("\n" + notes).find("\n" + std::string(line) + "\n"), std::string::npos)
            << "no line \"" << line << "\" in the notes:\n" << notes;
    // init notes each module it failed to load, and a list of scenarios it has not.
    EXPECT_EQ(notes.find("insmod "), std::string::npos) << notes;
    EXPECT_EQ(notes.find("no scenarios named"), std::string::npos) << notes;
}

} // namespace

int main(int argc, char** argv)
{
    // The boot's directory is the working directory, at discovery as at
    // each test: its checks file, written by tests/kernel/CMakeLists.txt,
    // names the scenarios and the passes.
    const char* const usage = "kernel_tests: run in a boot's directory, whose file checks holds a line "
                              "\"scenarios NAME\" and a line \"pass LABEL ROUTINE\" for each pass\n";
    std::ifstream checks("checks");
    std::string scenarios;
    for (std::string line; std::getline(checks, line);) {
        std::istringstream words(line);
        std::string key, label, routine;
        words >> key;
        if (key == "scenarios" && words >> scenarios) {
        } else if (key == "pass" && words >> label >> routine) {
            passes.push_back({label, routine, passes.empty()});
        } else {
            std::fprintf(stderr, "kernel_tests: checks: \"%s\" is not a line it knows\n%s", line.c_str(), usage);
            return 2;
        }
    }
    if (scenarios.empty() || passes.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    for (const expectations& e : all_expectations)
        if (scenarios == e.scenarios)
            expected = &e;
    if (expected == nullptr) {
        std::fprintf(stderr, "kernel_tests: no table of expectations for the scenarios %s\n", scenarios.c_str());
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
