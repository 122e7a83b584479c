#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "fenced_memory.h"
#include "frame_view.h"
#include "line_reader.h"
#include "pixel_convert.h"
#include "row_chunks.h"
#include "test_image.h"

// Screen memory that is not cached is read through a bounce buffer in whole
// cache lines. Proven here on this CPU: which memory each driver's id
// means and which reader takes it; that every cache line holding a visible
// byte is read and no other, once and in order where the rows do not
// overlap; and that every reader, with every shuffle routine and layout,
// gives the image the portable path gives, for odd widths, unaligned row
// starts, padded, overlapping and zero strides and screens that end against
// an unreadable page.

namespace {

// Ids the table must not take for one of its own: shadow buffers of
// ordinary pages, and ids the tests make up near the table's. Its own rows
// are held to doc/performance.md (screen_memory_test.cpp).
const char* const cached_ids[] = {
    "simpledrmdrmfb", "bochs-drmdrmfb", "virtio_gpudrmfb", "amdgpudrmfb", "fake",
    "",               "EFI VG",         "EFI VGA2",        "simplefb",    "efi vga",
};

fb_fix_screeninfo fixed_with_id(const char* id)
{
    fb_fix_screeninfo fixed{};
    std::strncpy(fixed.id, id, sizeof fixed.id - 1);
    return fixed;
}

TEST(read_path_choice, other_ids_are_cached)
{
    for (const char* id : cached_ids)
        EXPECT_EQ(static_cast<int>(screen_memory_of(fixed_with_id(id))), static_cast<int>(screen_memory::cached))
            << "fix.id \"" << id << "\"";
}

// All 16 bytes used, no NUL: compared within the field, never past it.
TEST(read_path_choice, an_id_filling_the_field_is_read_within_it)
{
    fb_fix_screeninfo fixed{};
    std::memcpy(fixed.id, "VESA VGA\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(static_cast<int>(screen_memory_of(fixed)), static_cast<int>(screen_memory::uncached));
    std::memcpy(fixed.id, "VESA VGAVESA VGA", 16);
    EXPECT_EQ(static_cast<int>(screen_memory_of(fixed)), static_cast<int>(screen_memory::cached));
}

#if defined(__x86_64__) || defined(__i386__)
std::string reported_reader(screen_memory memory)
{
    const std::vector<std::string> f = reported_features();
    if (memory == screen_memory::write_combining)
        return reports(f, "sse4_1") ? "movntdqa" : "portable";
    if (memory == screen_memory::uncached)
        return reports(f, "avx512f") ? "zmm" : reports(f, "avx") ? "ymm" : reports(f, "sse2") ? "xmm" : "portable";
    return "portable";
}
#else
std::string reported_reader(screen_memory)
{
    return "portable";
}
#endif

std::string reader_name(const line_reader* reader)
{
    return reader != nullptr ? reader->name : "portable";
}

// Write-combining memory takes streaming loads where the processor has
// SSE4.1, uncached memory the widest aligned loads, cached memory the
// portable path; other processors read every memory the portable way. On an
// emulated CPU model EXPECTED_LINE_READERS names, from its row of the CPU
// model table, the readers of write-combining and of uncached memory
// ("WC,UNCACHED"); under user-mode emulation /proc/cpuinfo is the host's,
// and that row alone decides.
TEST(read_path_choice, each_memory_takes_the_reader_the_processor_reports)
{
    const char* expected = std::getenv("EXPECTED_LINE_READERS");
    std::string expected_names[3] = {"portable", "", ""};
    if (expected != nullptr) {
        const std::string names = expected;
        const size_t comma = names.find(',');
        ASSERT_NE(comma, std::string::npos) << "EXPECTED_LINE_READERS is WC,UNCACHED, not " << names;
        expected_names[1] = names.substr(0, comma);
        expected_names[2] = names.substr(comma + 1);
    }
    for (const screen_memory memory :
         {screen_memory::cached, screen_memory::write_combining, screen_memory::uncached}) {
        const std::string chosen = reader_name(line_reader_for(memory));
        std::printf("screen memory %d (cached, write-combining, uncached): %s\n", static_cast<int>(memory),
                    chosen.c_str());
        if (expected != nullptr) {
            EXPECT_EQ(chosen, expected_names[static_cast<int>(memory)])
                << "memory " << static_cast<int>(memory) << ": the CPU model table's reader";
        }
        if (std::getenv("SHUFFLE_ROUTINE_USER_EMULATION") == nullptr) {
            EXPECT_EQ(chosen, reported_reader(memory)) << "memory " << static_cast<int>(memory);
        }
    }
}

// A screen in fenced memory: where it starts and how it is laid out.
struct geometry {
    uint32_t width, height;
    int32_t padding;      // bytes after each row; below 0 where rows overlap
    uint32_t x_offset;    // pixels left of the visible ones in each row
    uint32_t start;       // bytes from a page to the first row
    bool against_end;     // the last visible byte is the last readable one
};

std::vector<geometry> geometries(bool all)
{
    std::vector<geometry> list;
    if (!all) {
        // The byte arrangements: which converter reads the bounce buffer,
        // on a few screens; the routines' own checks take every
        // arrangement through every length and alignment.
        for (const uint32_t width : {1u, 3u, 17u, 65u, 257u})
            for (const int32_t padding : {0, 60})
                for (const uint32_t start : {0u, 62u})
                    list.push_back({width, 2, padding, 0, start, false});
        return list;
    }
    const uint32_t widths[] = {1, 3, 15, 16, 17, 31, 33, 63, 64, 65, 100, 257, 1100};
    const int32_t paddings[] = {0, 4, 60, 64, 100};
    const uint32_t starts[] = {0, 4, 60, 1, 62};
    for (const uint32_t width : widths)
        for (const uint32_t start : starts)
            for (const bool end : {false, true})
                for (const uint32_t x_offset : {0u, 1u}) {
                    const uint32_t height = 2 + x_offset;
                    const int32_t row = static_cast<int32_t>(4 * (x_offset + width));
                    for (const int32_t padding : paddings)
                        list.push_back({width, height, padding, x_offset, start, end});
                    // Strides the tool takes too: half a row, so that each
                    // row begins inside the one before, and 0, every row the
                    // first.
                    list.push_back({width, height, -row / 8 * 4, x_offset, start, end});
                    list.push_back({width, height, -row, x_offset, start, end});
                }
    return list;
}

uint32_t stride_of(const geometry& g)
{
    return static_cast<uint32_t>(static_cast<int32_t>(4 * (g.x_offset + g.width)) + g.padding);
}

// The bytes from a screen's base to its last visible one.
size_t screen_bytes(const geometry& g)
{
    return size_t{g.height - 1} * stride_of(g) + 4 * (g.x_offset + g.width);
}

// One fenced block, filled once, that holds the largest screen.
fenced_memory& pattern_memory()
{
    static fenced_memory memory(64 * 1024);
    static const bool filled = [] {
        for (unsigned char* p = memory.begin; p < memory.end; ++p)
            *p = pattern_byte(static_cast<uint64_t>(p - memory.begin));
        return true;
    }();
    (void)filled;
    return memory;
}

frame_view view_of(const geometry& g, const pixel_layout& layout)
{
    fenced_memory& memory = pattern_memory();
    const unsigned char* base = g.against_end ? memory.end - screen_bytes(g) : memory.begin + g.start;
    return frame_view{base, g.width, g.height, g.x_offset, 0, 4, stride_of(g), layout};
}

// The image the rows give through `convert`, taken through an output
// buffer of `capacity` bytes, so that rows are split where it fills.
template <typename Convert> std::string image_of(const frame_view& view, size_t capacity, Convert convert)
{
    std::vector<unsigned char> buffer(capacity);
    size_t used = 0;
    std::string image;
    convert_rows<3>(view, buffer.data(), capacity, used, convert, [&] {
        image.append(reinterpret_cast<const char*>(buffer.data()), used);
        used = 0;
    });
    image.append(reinterpret_cast<const char*>(buffer.data()), used);
    return image;
}

// Output buffers that split rows every 7 pixels, every 1000, and never.
const size_t capacities[] = {3 * 7, 3 * 1000, 3 * 8192};

// A reader that records the cache lines it is asked for, and copies them.
std::vector<uintptr_t> lines_read;

void record_lines(const unsigned char* from, size_t lines, unsigned char* to)
{
    for (size_t i = 0; i < lines; ++i)
        lines_read.push_back(reinterpret_cast<uintptr_t>(from) + i * cache_line_bytes);
    std::memcpy(to, from, lines * cache_line_bytes);
}

bool always()
{
    return true;
}

const line_reader recording_reader = {"recording", screen_memory::write_combining, always, nullptr, record_lines};

// As line_reader.h promises: every cache line holding a visible byte is
// read, and no other; where each pixel row begins at or after the end of the
// one before, each is read once and in ascending order.
TEST(read_path_lines, each_cache_line_holding_a_visible_byte_is_read_and_no_other)
{
    pixel_converter c;
    prepare_converter(assumed_layout(), c);
    for (const geometry& g : geometries(true)) {
        const frame_view v = view_of(g, assumed_layout());
        std::set<uintptr_t> holding;
        for (uint32_t y = 0; y < v.height; ++y) {
            const uintptr_t first = reinterpret_cast<uintptr_t>(v.base) + size_t{y} * v.stride + 4 * v.x_offset;
            const uintptr_t last = first + 4 * v.width - 1;
            for (uintptr_t line = first / cache_line_bytes * cache_line_bytes; line <= last; line += cache_line_bytes)
                holding.insert(line);
        }
        const std::vector<uintptr_t> ascending(holding.begin(), holding.end());
        const bool rows_in_order = v.stride >= 4 * v.width;
        for (const size_t capacity : capacities) {
            bounce_buffer bounce;
            bounce.reader = &recording_reader;
            lines_read.clear();
            image_of(v, capacity, [&](const unsigned char* from, size_t count, unsigned char* to) {
                convert_through_bounce(bounce, c, from, count, to);
            });
            const std::string where = std::to_string(g.width) + " pixels a row, padding " + std::to_string(g.padding)
                                      + ", start " + std::to_string(g.start) + ", x offset "
                                      + std::to_string(g.x_offset) + ", output buffer " + std::to_string(capacity);
            ASSERT_EQ(std::set<uintptr_t>(lines_read.begin(), lines_read.end()), holding) << where;
            if (rows_in_order) {
                ASSERT_EQ(lines_read, ascending) << where << ": each read once, in ascending order";
            }
        }
    }
}

std::vector<const shuffle_routine*> runnable_routines()
{
    std::vector<const shuffle_routine*> routines = {nullptr};
    const routine_list list = shuffle_routines();
    for (size_t i = 0; i < list.count; ++i)
        if (list.routines[i].available())
            routines.push_back(&list.routines[i]);
    return routines;
}

pixel_layout layout_of_bytes(unsigned red, unsigned green, unsigned blue)
{
    // Byte k of a pixel holds bits 8k to 8k+7 of its value on a
    // little-endian processor, 24-8k to 31-8k on a big-endian one.
    const auto field = [](unsigned byte) {
        const uint32_t offset = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 24 - 8 * byte : 8 * byte;
        return channel_bits{offset, 8};
    };
    return pixel_layout{field(red), field(green), field(blue)};
}

// The usual layout, a 10-10-10 one (the general path) and every one of the
// 24 byte arrangements on fewer screens.
struct layout_case {
    pixel_layout layout;
    bool all_geometries;
};

std::vector<layout_case> layout_cases()
{
    std::vector<layout_case> cases = {{assumed_layout(), true}, {{{20, 10}, {10, 10}, {0, 10}}, true}};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned g = 0; g < 4; ++g)
            for (unsigned b = 0; b < 4; ++b)
                if (r != g && g != b && r != b)
                    cases.push_back({layout_of_bytes(r, g, b), false});
    return cases;
}

class read_path_test : public testing::TestWithParam<size_t> {};

TEST_P(read_path_test, gives_the_image_of_the_portable_path)
{
    const line_reader& reader = line_readers().readers[GetParam()];
    if (!reader.available())
        GTEST_SKIP() << reader.name << " is not available on this processor";
    if (reader.begin != nullptr)
        reader.begin();
    for (const shuffle_routine* routine : runnable_routines()) {
        for (const layout_case& l : layout_cases()) {
            pixel_converter c;
            prepare_converter_with(l.layout, routine, c);
            for (const geometry& g : geometries(l.all_geometries)) {
                const frame_view view = view_of(g, l.layout);
                const std::string expected =
                    image_of(view, 3 * 8192, [&](const unsigned char* from, size_t count, unsigned char* to) {
                        c.row(c, from, count, to);
                    });
                for (const size_t capacity : capacities) {
                    bounce_buffer bounce;
                    bounce.reader = &reader;
                    const std::string image =
                        image_of(view, capacity, [&](const unsigned char* from, size_t count, unsigned char* to) {
                            convert_through_bounce(bounce, c, from, count, to);
                        });
                    ASSERT_EQ(image, expected) << reader.name << " with " << c.routine_name << ", red at bit "
                                               << l.layout.red.offset << " of " << l.layout.red.length << ", "
                                               << g.width << "x" << g.height << ", padding " << g.padding
                                               << ", start " << g.start << ", x offset " << g.x_offset
                                               << (g.against_end ? ", against the end" : "") << ", output buffer "
                                               << capacity;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(each, read_path_test, testing::ValuesIn(indices_below(line_readers().count)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(line_readers().readers[info.param].name);
                         });
// A processor without line readers has nothing to instantiate.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(read_path_test);

} // namespace
