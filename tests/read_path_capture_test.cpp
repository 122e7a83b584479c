// The shipped binary over the fake device reporting each driver's fix.id:
// the image is the same whichever path reads it, and under valgrind's
// lackey the loads from the mapping are those of the path the id calls
// for: streaming loads of 16 bytes, four to each line, or aligned loads of
// 32 bytes, two to each line (valgrind's processor has AVX2 and no
// AVX-512), in ascending order, each line back to back and once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "capture_harness.h"
#include "test_image.h"

namespace {

enum class expected_loads { portable, streaming, aligned };

struct id_case {
    const char* name;
    const char* id;
    expected_loads loads;
};

const id_case id_cases[] = {
    {"efifb", "EFI VGA", expected_loads::streaming},
    {"simplefb", "simple", expected_loads::streaming},
    {"vesafb", "VESA VGA", expected_loads::aligned},
    {"i915", "i915drmfb", expected_loads::streaming},
    {"vc4", "vc4drmfb", expected_loads::streaming},
    {"sun4i", "sun4i-drmdrmfb", expected_loads::streaming},
    {"rockchip", "rockchipdrmfb", expected_loads::streaming},
    {"meson", "mesondrmfb", expected_loads::streaming},
    {"imx", "imx-drmdrmfb", expected_loads::streaming},
    {"mxsfb", "mxsfb-drmdrmfb", expected_loads::streaming},
    {"tidss", "tidssdrmfb", expected_loads::streaming},
    {"stm", "stmdrmfb", expected_loads::streaming},
    {"bochs_drm", "bochs-drmdrmfb", expected_loads::portable},
    {"unknown", "no such driver", expected_loads::portable},
};

// Rows of 37 pixels (148 bytes) 20 bytes apart: rows start and end inside
// lines, and two rows share some.
constexpr uint32_t width = 37, height = 4, stride = 4 * width + 20;

capture_setup setup_with_id(const char* id)
{
    capture_setup setup;
    setup.geometry = "xres=37 yres=4 line_length=" + std::to_string(stride);
    setup.environment = {std::string("FAKE_FB_ID=") + id, "FAKE_FB_REPORT=1"};
    return setup;
}

void PrintTo(const id_case& c, std::ostream* os)
{
    *os << "fix.id \"" << c.id << "\"";
}

class read_path_device : public testing::TestWithParam<id_case> {};

TEST_P(read_path_device, gives_the_image)
{
    const capture_result r = run_capture(setup_with_id(GetParam().id));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected_image(width, height, stride)) << "the image differs";
    EXPECT_TRUE(r.memory_unchanged);
}

// What lackey saw of the mapping once it was made (the addresses may have
// held something else before): each data access (load, store or modify) in
// order, and the positions among them of the loads from the mapping's
// lines.
struct mapping_loads {
    std::vector<uint64_t> address, size, position;
};

mapping_loads loads_from(const capture_result& r, uint64_t base)
{
    const uint64_t end = base + uint64_t{height - 1} * stride + 4 * width;
    std::ostringstream made;
    made << "Success(0x" << std::hex << base << ")";
    mapping_loads loads;
    std::istringstream trace(r.tool_log);
    uint64_t position = 0;
    bool mapped = false;
    for (std::string line; std::getline(trace, line);) {
        // The last mapping made there is the device's.
        if (line.find("sys_mmap") != std::string::npos && line.find(made.str()) != std::string::npos) {
            mapped = true;
            loads = mapping_loads{};
        }
        if (!mapped || line.size() < 4 || line[0] != ' ' || (line[1] != 'L' && line[1] != 'S' && line[1] != 'M'))
            continue;
        ++position;
        char* comma = nullptr;
        const uint64_t address = std::strtoull(line.c_str() + 3, &comma, 16);
        if (line[1] == 'S' || address + 64 <= base || address >= (end + 63) / 64 * 64)
            continue;
        loads.address.push_back(address);
        loads.size.push_back(std::strtoull(comma + 1, nullptr, 10));
        loads.position.push_back(position);
    }
    return loads;
}

// "" when the loads read every line that holds a visible byte, once, in
// ascending order, as `per_line` back-to-back aligned loads; else what
// differs first.
std::string check_lines(const mapping_loads& loads, uint64_t base, unsigned per_line)
{
    std::vector<uint64_t> lines;
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t line = (base + y * stride) / 64 * 64; line < base + y * stride + 4 * width; line += 64)
            if (lines.empty() || lines.back() < line)
                lines.push_back(line);
    const uint64_t size = 64 / per_line;
    if (loads.address.size() != lines.size() * per_line)
        return std::to_string(loads.address.size()) + " loads from the mapping for " + std::to_string(lines.size())
               + " lines";
    for (size_t i = 0; i < loads.address.size(); ++i) {
        const uint64_t want = lines[i / per_line] + size * (i % per_line);
        std::ostringstream at;
        at << "load " << i << " (" << std::hex << loads.address[i] << "," << std::dec << loads.size[i] << ")";
        if (loads.address[i] != want || loads.size[i] != size)
            return at.str() + ": not the next " + std::to_string(size) + " bytes of the line";
        if (i % per_line != 0 && loads.position[i] != loads.position[i - 1] + 1)
            return at.str() + ": another access between the loads of its line";
    }
    return "";
}

TEST_P(read_path_device, loads_the_mapping_as_its_path_does)
{
#ifndef LACKEY_TRACES_THE_LOADS
    GTEST_SKIP() << "lackey's trace is read natively on x86, in a tree without the sanitizers";
#endif
    if (runs_under_emulator() || std::system("command -v valgrind >/dev/null") != 0)
        GTEST_SKIP() << "needs valgrind, natively";
    capture_setup setup = setup_with_id(GetParam().id);
    setup.wrapper.insert(setup.wrapper.end(), {"valgrind", "--tool=lackey", "--trace-mem=yes", "--trace-syscalls=yes",
                                           "--log-file=@LOG@"});
    setup.time_limit_seconds = 100;
    const capture_result r = run_capture(setup);
    ASSERT_EQ(r.status, 0) << r.err;
    uint64_t base = 0;
    for (const std::string& line : r.log)
        if (line.rfind("mapped at=", 0) == 0)
            base = std::strtoull(line.c_str() + 10, nullptr, 16);
    ASSERT_NE(base, 0u) << "the fake did not report the mapping";
    const mapping_loads loads = loads_from(r, base);
    switch (GetParam().loads) {
    case expected_loads::streaming:
        EXPECT_EQ(check_lines(loads, base, 4), "");
        break;
    case expected_loads::aligned:
        EXPECT_EQ(check_lines(loads, base, 2), "");
        break;
    case expected_loads::portable:
        // The shuffle routine's loads, from where each row starts.
        EXPECT_NE(check_lines(loads, base, 4), "");
        EXPECT_NE(check_lines(loads, base, 2), "");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(ids, read_path_device, testing::ValuesIn(id_cases),
                         [](const testing::TestParamInfo<id_case>& info) { return std::string(info.param.name); });

} // namespace
