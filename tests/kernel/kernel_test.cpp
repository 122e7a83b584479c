// Checks what the scenarios run on a real Linux kernel (tests/kernel/init,
// booted by boot-vm) gave: status, exact standard error, the image byte for
// byte against one computed here from the fill pattern and the colour
// description the device reported, or from the colours fbtool painted, the
// pan state the device was left in, and its memory untouched. Each boot's
// row in tests/kernel/boots names its kind; this program, run in the boot's
// directory, checks every scenario of every pass in results/ against the
// rows of tests/kernel/scenarios that list that kind, as the expectations
// of that kind below say they differ there. A scenario that ran without a
// row, or a row without a result, fails; so does a row that lists a kind
// with no expectations here.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "colour_field_text.h"
#include "kernel/test_colours.h"
#include "read_file.h"
#include "status_messages.h"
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

// A colour field of fbtool state's record ("16/8/0").
colour_field colour_field_of(const std::string& text)
{
    colour_field field{};
    EXPECT_TRUE(parse_colour_field(text.c_str(), field)) << "colour field \"" << text << "\"";
    return field;
}

// The capture of a pattern-filled screen at the origin, with the channels
// where the device's reported description puts them. Every driver booted
// here reports a usable one (the_driver_describes_its_screen_as_expected
// holds each to it), so what the tool takes for one that is not is the
// fake's to prove (tests/colour_test.cpp). Every kernel booted here is
// little-endian: a pixel's value is its byte 0 plus 256 times byte 1, and
// so on.
std::string expected_pattern_image(uint32_t width, uint32_t height, uint32_t stride,
                                   std::map<std::string, std::string> state)
{
    return expected_image_described(width, height, stride, colour_field_of(state["red"]),
                                    colour_field_of(state["green"]), colour_field_of(state["blue"]), false);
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

// What a scenario's capture must show: nothing, the pattern or the painted
// colours on the boot's screen, or what the boot's small screen shows.
enum class picture { none, pattern, colours, small };

struct image_size {
    uint32_t width, height, stride;
};

// A row of tests/kernel/scenarios (its opening comment names the fields):
// how a scenario of init ends, on every boot whose kind it lists.
struct scenario_outcome {
    std::string name;
    std::vector<std::string> kinds;
    int status;
    picture shows;
    // Standard error is closed: the message is lost, the status stays.
    bool message_lost;
    // Refused before the device is opened: the pan stays as it was.
    bool device_untouched;
};

// The table's rows, in its order; read before the tests are registered.
std::vector<scenario_outcome> outcomes;

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Reads the table into outcomes; on a row it cannot take, false, and why.
bool read_outcomes(const std::string& path, std::string& why)
{
    std::ifstream table(path);
    if (!table) {
        why = "cannot read " + path;
        return false;
    }
    const std::map<std::string, picture> pictures = {
        {"none", picture::none}, {"pattern", picture::pattern}, {"colours", picture::colours}, {"small", picture::small}};
    int number = 0;
    for (std::string line; std::getline(table, line);) {
        ++number;
        if (words_of(line).empty() || line[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '|')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        if (fields.size() != 7) {
            why = where + "a row has seven fields, name | set-up | run | kinds | status | shows | flags";
            return false;
        }
        const std::vector<std::string> name = words_of(fields[0]), status = words_of(fields[4]),
                                       shows = words_of(fields[5]);
        scenario_outcome o{"", words_of(fields[3]), 0, picture::none, false, false};
        if (name.size() != 1 || o.kinds.empty() || words_of(fields[1]).size() != 1 || words_of(fields[2]).size() != 1) {
            why = where + "a row names one scenario, one set-up, one run and at least one kind";
            return false;
        }
        o.name = name[0];
        if (status.size() != 1 || status[0].find_first_not_of("0123456789") != std::string::npos) {
            why = where + "the status is a number, not \"" + fields[4] + "\"";
            return false;
        }
        o.status = std::stoi(status[0]);
        if (shows.size() != 1 || pictures.count(shows[0]) == 0) {
            why = where + "what the capture shows is none, pattern, colours or small, not \"" + fields[5] + "\"";
            return false;
        }
        o.shows = pictures.at(shows[0]);
        for (const std::string& flag : words_of(fields[6])) {
            if (flag == "message_lost") {
                o.message_lost = true;
            } else if (flag == "device_untouched") {
                o.device_untouched = true;
            } else {
                why = where + "no flag " + flag + " (message_lost, device_untouched)";
                return false;
            }
        }
        // Each scenario's results are a directory of its name.
        for (const scenario_outcome& earlier : outcomes) {
            if (earlier.name == o.name) {
                why = where + "a second row for the scenario " + o.name;
                return false;
            }
        }
        outcomes.push_back(o);
    }
    return true;
}

// What a scenario gives on one boot where that is not the boot's screen at
// the origin.
struct on_this_boot {
    const char* name;
    std::optional<image_size> image = std::nullopt;
    std::optional<picture> shows = std::nullopt;
    uint32_t xoffset_before = 0, yoffset_before = 0;
};

// A scenario as this boot must give it.
struct kernel_case {
    std::string name;
    int status;
    std::string err;
    picture shows;
    image_size image;
    uint32_t xoffset_before, yoffset_before;
    bool device_untouched;
};

// fbtool state's fields that one of a scenario's state files must show.
struct described_state {
    const char* file; // under the scenario results, e.g. "colours/state_after"
    std::vector<std::pair<const char*, const char*>> fields;
};

// What the boots of one kind must give.
struct expectations {
    const char* kind; // the kind a boot's row gives, in init and here
    // The screen the scenarios capture, and the one of the scenarios that
    // need only a small screen (it keeps the results channel short).
    image_size screen;
    image_size small_screen;
    picture small_shows;
    std::vector<on_this_boot> differences;
    // The description the colours were painted and the pattern read by: a
    // change here would leave the image checks proving less than they claim.
    std::vector<described_state> described;
    // Lines the boot must have left in its notes.
    std::vector<const char*> notes;
};

// The UEFI firmware's framebuffer: the mode OVMF set, 1280 x 800 at 32 bits,
// no virtual screen beyond it, no panning.
const image_size efi_screen = {1280, 800, 1280 * 4};
// DRM's fbdev emulation over qemu's bochs-display or standard VGA: 320 x 240
// at 32 bits, twice the height in its virtual screen.
const image_size drm_screen = {320, 240, 320 * 4};
// Cirrus booted with video=VGA-1:1024x768-32, whose depth the fbdev
// emulation takes ahead of the driver's: 1024 x 768 at 32 bits.
const image_size cirrus_screen = {1024, 768, 1024 * 4};
// cirrus-qemu, after Debian 13, with video=Virtual-1:800x600-32: its own
// 800 x 600, at 32 bits.
const image_size cirrus_qemu_screen = {800, 600, 800 * 4};
// The BIOS's VESA mode that vga=0x342 set on qemu's standard VGA: 640 x 480
// at 32 bits, no virtual screen beyond it.
const image_size vesa_screen = {640, 480, 640 * 4};
// AAVMF's framebuffer on qemu's ramfb: 800 x 600 at 32 bits.
const image_size ramfb_screen = {800, 600, 800 * 4};
// The panel added to the Versatile Express's device tree: 320 x 240, at the
// 32 bits its 10 MHz pixel clock leaves room for.
const image_size clcd_screen = {320, 240, 320 * 4};
// vfb's 160 x 120 window on a virtual screen 200 pixels wide: line_length
// follows the virtual width, not the visible one.
const image_size vfb_panned_screen = {160, 120, 200 * 4};
// Red in byte 2, as every driver here but vfb puts it.
const described_state colours_red_in_byte_2 = {
    "colours/state_after", {{"bits_per_pixel", "32"}, {"red", "16/8/0"}, {"green", "8/8/0"}, {"blue", "0/8/0"}}};

const expectations all_expectations[] = {
    // The kernel's virtual framebuffer, vfb, whose modes the scenarios set.
    {"vfb",
     {320, 240, 320 * 4},
     {64, 48, 64 * 4},
     picture::pattern,
     {
         {"panned_wide_virtual_32", vfb_panned_screen, std::nullopt, 24, 48},
         {"second_capture_stays_at_origin", vfb_panned_screen},
         {"odd_width_32", image_size{317, 31, 317 * 4}},
         {"depth_16_panned", std::nullopt, std::nullopt, 0, 100},
         {"depth_8_panned", std::nullopt, std::nullopt, 16, 8},
         {"stdout_terminal_panned", std::nullopt, std::nullopt, 24, 48},
     },
     // Red in the low byte, the opposite of the others.
     {{"colours/state_after", {{"bits_per_pixel", "32"}, {"red", "0/8/0"}, {"green", "8/8/0"}, {"blue", "16/8/0"}}}},
     {
         "framebuffers: 0 Virtual FB;",
         "pan to the last window (80,240): accepted",
         "pan past the virtual width (81,0): refused",
     }},
    {"drm",
     drm_screen,
     drm_screen,
     picture::pattern,
     {
         {"panned_y_32", std::nullopt, std::nullopt, 0, 120},
         {"stdout_terminal_panned", std::nullopt, std::nullopt, 0, 120},
     },
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 bochs-drmdrmfb;",
         "pan to the last window (0,240): accepted",
         "pan past the virtual width (1,0): refused",
     }},
    // efifb's screen is large for the results channel: the scenarios that
    // need only a screen capture the colours, which compress to almost
    // nothing, and so does the second capture, after the colours.
    {"efifb",
     efi_screen,
     efi_screen,
     picture::colours,
     {
         {"second_capture_stays_at_origin", std::nullopt, picture::colours},
     },
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 EFI VGA;",
         // Built into the kernel: nothing loaded, the bochs-drm driver least of all.
         "modules: ",
         "pan past the virtual height (0,1): refused",
     }},
    // DRM's fbdev emulation over qemu's Cirrus VGA at the depth its driver
    // asks for, 16 bits, as on a Raspberry Pi with vc4: refused, with
    // nothing written.
    {"cirrus",
     {},
     {},
     picture::none,
     {},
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
     cirrus_screen,
     cirrus_screen,
     picture::pattern,
     {},
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 cirrusdrmfb;",
         "video options: video=VGA-1:1024x768-32",
     }},
    // The same over cirrus-qemu, the driver after Debian 13: 800 x 600 at
    // 16 bits of its own, refused; 32 bits with video= for its connector.
    {"cirrus_qemu",
     {},
     {},
     picture::none,
     {},
     {{"depth_16/state_before",
       {{"bits_per_pixel", "16"},
        {"red", "11/5/0"},
        {"green", "5/6/0"},
        {"blue", "0/5/0"},
        {"xres", "800"},
        {"yres", "600"},
        {"line_length", "1600"}}}},
     {
         "framebuffers: 0 cirrus-qemudrmf;",
         "video options:",
         "depth 32 asked: refused",
     }},
    {"cirrus_qemu_32",
     cirrus_qemu_screen,
     cirrus_qemu_screen,
     picture::pattern,
     {},
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 cirrus-qemudrmf;",
         "video options: video=Virtual-1:800x600-32",
     }},
    // DRM's fbdev emulation over virtio-gpu, as over bochs-display: its
    // screen, panned and reset, and its colours.
    {"virtio_gpu",
     drm_screen,
     drm_screen,
     picture::pattern,
     {
         {"panned_y_32", std::nullopt, std::nullopt, 0, 120},
     },
     {colours_red_in_byte_2},
     {
         // Its name: the virtio-gpu driver, not the firmware's or the VGA's, took the screen.
         "framebuffers: 0 virtio_gpudrmfb;",
         "pan to the last window (0,240): accepted",
         "pan past the virtual width (1,0): refused",
     }},
    // The UEFI firmware's framebuffer on ARM, over ramfb: its pattern and
    // its colours, the driver being amd64's efifb.
    {"efifb_ramfb",
     ramfb_screen,
     ramfb_screen,
     picture::colours,
     {},
     {colours_red_in_byte_2},
     {
         // The one framebuffer, the firmware's.
         "framebuffers: 0 EFI VGA;",
         "pan past the virtual height (0,1): refused",
     }},
    // The CLCD controller's DMA buffer, mapped write-combining: the depth
    // the panel's clock allows, no virtual screen beyond the panel.
    {"clcd",
     clcd_screen,
     clcd_screen,
     picture::pattern,
     {},
     {colours_red_in_byte_2},
     {
         "framebuffers: 0 CLCD FB;",
         // Built in: nothing loaded.
         "modules: ",
         "depth chosen: bits_per_pixel=32",
         // The driver keeps the panel's height: there is nowhere to pan to.
         "virtual height 480 asked: accepted, yres_virtual=240 after it",
     }},
    // The BIOS's VESA framebuffer, built into the kernel: the mode the
    // firmware set, its pattern and its colours; no panning.
    {"vesafb",
     vesa_screen,
     vesa_screen,
     picture::colours,
     {},
     {colours_red_in_byte_2},
     {
         // The one framebuffer: neither efifb nor simplefb took the screen.
         "framebuffers: 0 VESA VGA;",
         // Built into the kernel: nothing loaded, the bochs-drm driver least of all.
         "modules: ",
         "pan to (0,1): refused",
     }},
    // The VESA mode numbers users give most, 24 bits on qemu's standard VGA:
    // refused, with nothing written.
    {"vesafb_24",
     {},
     {},
     picture::none,
     {},
     {{"depth_24/state_before",
       {{"bits_per_pixel", "24"},
        {"red", "16/8/0"},
        {"green", "8/8/0"},
        {"blue", "0/8/0"},
        {"xres", "1024"},
        {"yres", "768"},
        {"line_length", "3072"}}}},
     {
         "framebuffers: 0 VESA VGA;",
         "modules: ",
         // What fbset -depth 32 asks at run time: vesafb sets no mode of
         // its own, and keeps the firmware's.
         "depth 32 asked: accepted, bits_per_pixel=24 after it",
     }},
};

// The scenarios the boot runs, each as it must end there.
std::vector<kernel_case> cases_of(const expectations& e)
{
    std::vector<kernel_case> cases;
    for (const scenario_outcome& o : outcomes) {
        if (std::find(o.kinds.begin(), o.kinds.end(), e.kind) == o.kinds.end())
            continue;
        kernel_case c{o.name, o.status, o.message_lost ? "" : status_message(o.status), o.shows, e.screen, 0, 0,
                      o.device_untouched};
        if (c.shows == picture::small) {
            c.shows = e.small_shows;
            c.image = e.small_screen;
        }
        for (const on_this_boot& d : e.differences) {
            if (d.name != o.name)
                continue;
            c.image = d.image.value_or(c.image);
            c.shows = d.shows.value_or(c.shows);
            c.xoffset_before = d.xoffset_before;
            c.yoffset_before = d.yoffset_before;
        }
        cases.push_back(c);
    }
    return cases;
}

// Set from the boot's checks file before the tests are registered.
const expectations* expected = nullptr;
std::vector<kernel_case> expected_cases;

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
// results/PASS, PASS being its name. The first pass's checks carry the
// scenario's name alone, the others' the scenario's and the pass's
// (origin_32, origin_32_i686_linux_gnu).
struct program_pass {
    std::string name;
    std::string routine; // the shuffle routine its which-routine must report
    bool first;
    std::string dir() const { return results + "/" + name; }
};

// Set from the boot's checks file before the tests are registered.
std::vector<program_pass> passes;

struct kernel_run {
    kernel_case scenario;
    program_pass pass;
};

void PrintTo(const kernel_run& r, std::ostream* os)
{
    *os << r.scenario.name << " by the " << r.pass.name << " program";
}

std::vector<kernel_run> kernel_runs()
{
    std::vector<kernel_run> runs;
    for (const program_pass& p : passes)
        for (const kernel_case& c : expected_cases)
            runs.push_back({c, p});
    return runs;
}

const kernel_case* find_case(const std::string& name)
{
    for (const kernel_case& c : expected_cases)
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

// The image a pass's scenario captured. A later pass's that was the first
// pass's byte for byte came back as that fact alone (init compared their
// digests), and is the first pass's.
std::string captured_image(const program_pass& p, const std::string& scenario)
{
    const std::string dir = p.dir() + "/" + scenario;
    if (exists(dir + "/out_is_first_pass"))
        return read_file(passes.front().dir() + "/" + scenario + "/out");
    return read_file(dir + "/out");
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
    // A digest that failed would be empty twice, and equal.
    EXPECT_NE(read_file(dir + "/memory_before"), "") << "no digest of the memory";
    EXPECT_EQ(read_file(dir + "/memory_before"), read_file(dir + "/memory_after"));

    const std::string image = captured_image(GetParam().pass, c.name);
    if (c.shows == picture::none) {
        EXPECT_EQ(image, "");
        return;
    }
    EXPECT_EQ(after["xres"], std::to_string(c.image.width));
    EXPECT_EQ(after["yres"], std::to_string(c.image.height));
    EXPECT_EQ(after["line_length"], std::to_string(c.image.stride));
    if (c.shows == picture::pattern)
        EXPECT_TRUE(image == expected_pattern_image(c.image.width, c.image.height, c.image.stride, after))
            << "the captured image differs from the pattern in the colours the device describes";
    else
        EXPECT_TRUE(image == expected_colour_image(c.image.width, c.image.height))
            << "the captured image does not show the colours painted";
}

INSTANTIATE_TEST_SUITE_P(scenarios, kernel_test, testing::ValuesIn(kernel_runs()),
                         [](const testing::TestParamInfo<kernel_run>& info) {
                             const program_pass& p = info.param.pass;
                             return std::string(info.param.scenario.name) + (p.first ? "" : "_" + p.name);
                         });

// A scenario init ran without a row in the table would never be judged;
// a pass that ran without being named here, likewise.
TEST_F(vm_results, every_scenario_that_ran_has_expectations)
{
    for (const std::string& pass : subdirectories(results)) {
        const bool known = std::any_of(passes.begin(), passes.end(),
                                       [&](const program_pass& p) { return p.name == pass; });
        EXPECT_TRUE(known) << "a pass ran that nothing checks: " << pass;
        if (!known)
            continue;
        for (const std::string& name : subdirectories(results + "/" + pass))
            EXPECT_NE(find_case(name), nullptr)
                << "the scenario " << name << " ran (pass " << pass << ") with no row in tests/kernel/scenarios for "
                << expected->kind;
    }
}

TEST_F(vm_results, a_user_who_may_only_read_the_device_could_read_it)
{
    if (find_case("read_only_user") == nullptr)
        return; // not among this boot's scenarios
    for (const program_pass& p : passes)
        EXPECT_TRUE(exists(p.dir() + "/read_only_user/user_can_read")) << p.name;
}

// What the kernel tells each process of its processor decides the shuffle
// routine: qemu64 has no SSSE3, and the Cortex-A57 offers NEON to AArch64
// and AArch32 alike.
TEST_F(vm_results, each_pass_chose_the_expected_shuffle_routine)
{
    for (const program_pass& p : passes)
        EXPECT_EQ(read_file(p.dir() + "/which_routine"), p.routine + "\n") << p.name;
}

TEST_F(vm_results, the_driver_describes_its_screen_as_expected)
{
    for (const program_pass& p : passes) {
        for (const described_state& d : expected->described) {
            auto fields = state(p.dir() + "/" + d.file);
            for (const auto& [field, value] : d.fields)
                EXPECT_EQ(fields[field], value) << p.name << "/" << d.file << ": " << field;
        }
    }
}

TEST_F(vm_results, the_terminal_scenarios_had_a_terminal_on_standard_output)
{
    for (const program_pass& p : passes) {
        for (const kernel_case& c : expected_cases) {
            if (c.status == 7) {
                EXPECT_TRUE(exists(p.dir() + "/" + c.name + "/stdout_was_terminal")) << p.name << " " << c.name;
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
    // init notes each module it failed to load, and each fault of the boot
    // (boot-vm fails on them first).
    EXPECT_EQ(notes.find("insmod "), std::string::npos) << notes;
    EXPECT_EQ(notes.find("fault: "), std::string::npos) << notes;
}

} // namespace

int main(int argc, char** argv)
{
    // The boot's directory is the working directory, at discovery as at
    // each test: its checks file, written by tests/kernel/CMakeLists.txt,
    // names the boot's kind and the passes.
    const char* const usage = "kernel_tests: run in a boot's directory, whose file checks holds a line "
                              "\"kind NAME\" and a line \"pass PASS ROUTINE\" for each pass\n";
    std::ifstream checks("checks");
    std::string kind;
    for (std::string line; std::getline(checks, line);) {
        std::istringstream words(line);
        std::string key, pass, routine;
        words >> key;
        if (key == "kind" && words >> kind) {
        } else if (key == "pass" && words >> pass >> routine) {
            passes.push_back({pass, routine, passes.empty()});
        } else {
            std::fprintf(stderr, "kernel_tests: checks: \"%s\" is not a line it knows\n%s", line.c_str(), usage);
            return 2;
        }
    }
    if (kind.empty() || passes.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string why;
    if (!read_outcomes(KERNEL_SCENARIOS, why)) {
        std::fprintf(stderr, "kernel_tests: %s\n", why.c_str());
        return 2;
    }
    // A row for a kind that nothing expects would never be checked.
    for (const scenario_outcome& o : outcomes) {
        for (const std::string& k : o.kinds) {
            if (std::none_of(std::begin(all_expectations), std::end(all_expectations),
                             [&](const expectations& e) { return k == e.kind; })) {
                std::fprintf(stderr,
                             "kernel_tests: %s: the scenario %s lists the kind %s, which no entry of "
                             "all_expectations in kernel_test.cpp has\n",
                             KERNEL_SCENARIOS, o.name.c_str(), k.c_str());
                return 2;
            }
        }
    }
    for (const expectations& e : all_expectations)
        if (kind == e.kind)
            expected = &e;
    if (expected == nullptr) {
        std::fprintf(stderr, "kernel_tests: the boot's kind %s has no entry in all_expectations (kernel_test.cpp)\n",
                     kind.c_str());
        return 2;
    }
    expected_cases = cases_of(*expected);
    for (const on_this_boot& d : expected->differences) {
        if (std::none_of(expected_cases.begin(), expected_cases.end(),
                         [&](const kernel_case& c) { return d.name == c.name; })) {
            std::fprintf(stderr, "kernel_tests: %s lists %s, which its boots do not run\n", expected->kind, d.name);
            return 2;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
