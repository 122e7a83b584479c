// Checks what the scenarios run on a real Linux kernel (tests/kernel/init,
// booted by boot-vm) gave: status, exact standard error, the image byte for
// byte against one computed here from the fill pattern, the pan state the
// device was left in, and its memory untouched.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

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

struct image_size {
    uint32_t width, height, row_stride;
};

struct kernel_case {
    const char* name;
    int status;
    const char* err;
    image_size image;  // width 0: no image expected
    uint32_t xoffset_before, yoffset_before;
    // Refused before the device is opened: the pan stays as it was.
    bool device_untouched = false;
};

void PrintTo(const kernel_case& c, std::ostream* os)
{
    *os << c.name;
}

const char open_message[] = "Error: cannot open framebuffer device.\n";
const char depth_message[] = "Error: not a 32 bit framebuffer.\n";
const char write_message[] = "Error: failed to write image.\n";
const char terminal_message[] = "Error: will not write an image to a terminal.\n";

#if KERNEL_FRAMEBUFFER_DRM
// DRM's fbdev emulation over qemu's bochs display: 320 x 240 at 32 bits,
// twice the height in its virtual screen.
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", {320, 240, 320 * 4}, 0, 0},
    {"panned_y_32", 0, "", {320, 240, 320 * 4}, 0, 120},
    {"second_capture_stays_at_origin", 0, "", {320, 240, 320 * 4}, 0, 0},
    {"arguments_ignored", 0, "", {320, 240, 320 * 4}, 0, 0},
    {"stdin_closed", 0, "", {320, 240, 320 * 4}, 0, 0},
    // Standard error is closed: the device must not take its number.
    {"stderr_closed", 0, "", {320, 240, 320 * 4}, 0, 0},
    {"stdout_full", 6, write_message, {}, 0, 0},
    {"stdout_closed", 6, write_message, {}, 0, 0},
    {"device_missing", 1, open_message, {}, 0, 0},
    {"not_a_framebuffer", 2, "Error reading fixed information.\n", {}, 0, 0},
    {"read_only_user", 1, open_message, {}, 0, 0},
    {"stdout_terminal_panned", 7, terminal_message, {}, 0, 120, true},
};
#else
// The kernel's virtual framebuffer, vfb, whose modes the scenarios set.
const kernel_case kernel_cases[] = {
    {"origin_32", 0, "", {320, 240, 320 * 4}, 0, 0},
    // line_length follows the virtual width, 200 pixels, not the visible 160.
    {"panned_wide_virtual_32", 0, "", {160, 120, 200 * 4}, 24, 48},
    {"second_capture_stays_at_origin", 0, "", {160, 120, 200 * 4}, 0, 0},
    {"odd_width_32", 0, "", {317, 31, 317 * 4}, 0, 0},
    {"arguments_ignored", 0, "", {64, 48, 64 * 4}, 0, 0},
    {"stdin_closed", 0, "", {64, 48, 64 * 4}, 0, 0},
    {"depth_16_panned", 5, depth_message, {}, 0, 100},
    {"depth_8_panned", 5, depth_message, {}, 16, 8},
    {"stdout_full", 6, write_message, {}, 0, 0},
    {"stdout_closed", 6, write_message, {}, 0, 0},
    // Standard error is closed: the message is lost, the status stays.
    {"stderr_closed_depth_16", 5, "", {}, 0, 0},
    {"device_missing", 1, open_message, {}, 0, 0},
    {"not_a_framebuffer", 2, "Error reading fixed information.\n", {}, 0, 0},
    {"read_only_user", 1, open_message, {}, 0, 0},
    {"stdout_terminal_panned", 7, terminal_message, {}, 24, 48, true},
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

class kernel_test : public vm_results, public testing::WithParamInterface<kernel_case> {};

TEST_P(kernel_test, matches_what_the_tool_promises)
{
    const kernel_case& c = GetParam();
    const std::string dir = results + "/" + c.name;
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

    if (c.image.width > 0) {
        EXPECT_EQ(after["line_length"], std::to_string(c.image.row_stride));
        EXPECT_TRUE(read_file(dir + "/out") == expected_image(c.image.width, c.image.height, c.image.row_stride))
            << "the captured image differs from the pattern";
    } else if (exists(dir + "/out")) {
        EXPECT_EQ(read_file(dir + "/out"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(scenarios, kernel_test, testing::ValuesIn(kernel_cases),
                         [](const testing::TestParamInfo<kernel_case>& info) { return info.param.name; });

TEST_F(vm_results, a_user_who_may_only_read_the_device_could_read_it)
{
    EXPECT_TRUE(exists(results + "/read_only_user/user_can_read"));
}

TEST_F(vm_results, the_terminal_scenario_had_a_terminal_on_standard_output)
{
    EXPECT_TRUE(exists(results + "/stdout_terminal_panned/stdout_was_terminal"));
}

TEST_F(vm_results, what_the_kernel_did)
{
    const std::string notes = read_file(results + "/notes");
    std::printf("%s%s", read_file(results + "/boot_time").c_str(), notes.c_str());
    // Panning reaches the last window of the virtual screen and no further.
    const auto line = [&](const std::string& start) {
        const size_t at = notes.find("\n" + start);
        return at == std::string::npos ? std::string() : notes.substr(at + 1, notes.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(line("pan to the last window").find(": accepted"), std::string::npos) << notes;
    EXPECT_NE(line("pan past the virtual width").find(": refused"), std::string::npos) << notes;
}

} // namespace
