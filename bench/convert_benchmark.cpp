// Times the pixel conversion alone, on screen rows in memory converted
// through a buffer of the tool's output size, as the tool fills its output,
// against libyuv's conversions of the same bytes and memcpy. libyuv is a
// yardstick here and is never linked into the tool.
//
// Usage: convert_benchmark [runs per program]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <libyuv.h>

#include "floor_copy.h"
#include "output_stream.h"
#include "pixel_convert.h"
#include "report.h"
#include "row_chunks.h"
#include "test_image.h"

namespace {

constexpr size_t buffer_size = output_stream::capacity;

struct screen {
    unsigned width;
    unsigned height;
};

// A byte layout, by the byte (memory order) of each channel, and the libyuv
// conversion that gives the same bytes.
struct byte_layout {
    const char* name;
    unsigned red, green, blue;
    const char* yuv_name;
    int (*yuv)(const uint8_t*, int, uint8_t*, int, int, int);
};

const byte_layout layouts[] = {
    {"usual", 2, 1, 0, "ARGBToRAW", libyuv::ARGBToRAW},
    {"vfb", 0, 1, 2, "ARGBToRGB24", libyuv::ARGBToRGB24},
};

pixel_layout layout_of_bytes(const byte_layout& b)
{
    constexpr bool big_endian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    auto at = [](unsigned byte) { return channel_bits{big_endian ? 24 - 8 * byte : 8 * byte, 8}; };
    return pixel_layout{at(b.red), at(b.green), at(b.blue)};
}

// Converts count pixels at from into 3 x count bytes at to.
struct candidate {
    std::string name;
    pixel_converter converter;
    const byte_layout* yuv = nullptr;
    bool copy = false;
    bool floor = false;
};

unsigned char scratch[4 * 64];
// Where the floor copy's folded value goes, so that it is kept.
volatile uint64_t floor_sink = 0;

// Converts count pixels at from into the buffer at to.
void convert(const candidate& c, const unsigned char* from, size_t count, unsigned char* to)
{
    if (c.floor) {
        floor_sink = read_and_store(from, count, to, scratch, floor_sink);
    } else if (c.copy) {
        std::memcpy(to, from, 4 * count);
    } else if (c.yuv != nullptr) {
        c.yuv->yuv(from, static_cast<int>(4 * count), to, static_cast<int>(3 * count), static_cast<int>(count), 1);
    } else {
        c.converter.row(c.converter, from, count, to);
    }
}

// The whole screen through one buffer chunked as the tool's output, by the
// tool's own row loop: a row is split where the buffer fills. The memcpy
// reference copies the same source bytes into a buffer 4/3 as large, so
// that its rows split at the same pixels.
void convert_screen(const candidate& c, const unsigned char* pixels, const screen& s, unsigned char* buffer,
                    std::vector<unsigned char>* image)
{
    const frame_view view{pixels, s.width, s.height, 0, 0, 4, 4 * s.width, assumed_layout()};
    size_t used = 0;
    const auto each = [&c](const unsigned char* from, size_t count, unsigned char* to) { convert(c, from, count, to); };
    const auto drain = [&] {
        if (image != nullptr)
            image->insert(image->end(), buffer, buffer + used);
        used = 0;
    };
    if (c.copy)
        convert_rows<4>(view, buffer, buffer_size / 3 * 4, used, each, drain);
    else
        convert_rows<3>(view, buffer, buffer_size, used, each, drain);
    drain();
}

std::mt19937 shuffler(2026);

// libyuv names its formats by the 32-bit value, so which bytes its output
// takes is checked on one known pixel before any timing.
bool same_byte_order(const byte_layout& b, const pixel_converter& ours)
{
    const unsigned char pixel[4] = {0x10, 0x20, 0x30, 0x40};
    const unsigned char wanted[3] = {pixel[b.red], pixel[b.green], pixel[b.blue]};
    unsigned char theirs[3] = {}, mine[3] = {};
    b.yuv(pixel, 4, theirs, 3, 1, 1);
    ours.row(ours, pixel, 1, mine);
    std::printf("  %-6s one pixel 10 20 30 40: %s gives %02x %02x %02x, rastersnap %02x %02x %02x, wanted %02x %02x %02x\n",
                b.name, b.yuv_name, theirs[0], theirs[1], theirs[2], mine[0], mine[1], mine[2], wanted[0], wanted[1],
                wanted[2]);
    return std::memcmp(theirs, wanted, 3) == 0 && std::memcmp(mine, wanted, 3) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 51;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    // A conversion takes a fraction of a millisecond: more rounds than
    // process runs cost little and steady the medians.
    const int rounds = 5 * runs;
    const screen screens[] = {{1920, 1080}, {3840, 2160}};
    static unsigned char buffer[buffer_size / 3 * 4 + 64];

    std::printf("Conversion in memory, %s build: rows converted through a %zu KiB buffer as the tool fills its "
                "output,\nmedian of %d interleaved rounds per screen. Spread: (q3 - q1) / median.\n\n",
                BUILD_COMPILER, buffer_size / 1024, rounds);
    std::printf("Byte order check:\n");
    for (const byte_layout& b : layouts) {
        pixel_converter c;
        prepare_converter(layout_of_bytes(b), c);
        if (!same_byte_order(b, c))
            all_ok = false;
    }
    std::printf("\n  %-10s %-7s %-34s %10s %7s %10s\n", "screen", "layout", "conversion", "median ms", "spread",
                "x libyuv");
    std::vector<std::pair<std::string, double>> ratios;
    for (const screen& s : screens) {
        const size_t pixels = size_t{s.width} * s.height;
        std::vector<unsigned char> memory(4 * pixels);
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = pattern_byte(i);
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        for (const byte_layout& b : layouts) {
            const pixel_layout layout = layout_of_bytes(b);
            std::vector<candidate> candidates;
            candidate chosen;
            prepare_converter(layout, chosen.converter);
            chosen.name = std::string("rastersnap (") + chosen.converter.routine_name + ", chosen)";
            candidates.push_back(chosen);
            candidate yuv;
            yuv.name = std::string("libyuv ") + b.yuv_name;
            yuv.yuv = &b;
            candidates.push_back(yuv);
            candidate copy;
            copy.name = "memcpy, 4 bytes per pixel";
            copy.copy = true;
            candidates.push_back(copy);
            candidate floor;
            floor.name = "floor program's copy";
            floor.floor = true;
            candidates.push_back(floor);
            // Every other routine this processor runs, for comparison.
            const routine_list list = shuffle_routines();
            for (size_t k = 0; k <= list.count; ++k) {
                const shuffle_routine* routine = k < list.count ? &list.routines[k] : nullptr;
                if (routine != nullptr && !routine->available())
                    continue;
                candidate other;
                prepare_converter_with(layout, routine, other.converter);
                if (other.converter.row == chosen.converter.row)
                    continue;
                other.name = std::string("rastersnap (") + other.converter.routine_name + ")";
                candidates.push_back(other);
            }

            // Every conversion must give libyuv's bytes on the whole screen.
            std::vector<unsigned char> reference;
            convert_screen(candidates[1], memory.data(), s, buffer, &reference);
            for (const candidate& c : candidates) {
                if (c.copy || c.floor || c.yuv != nullptr)
                    continue;
                std::vector<unsigned char> image;
                convert_screen(c, memory.data(), s, buffer, &image);
                if (image != reference) {
                    std::printf("  %-10s %-7s %-34s gives bytes DIFFERENT from libyuv's\n", size.c_str(), b.name,
                                c.name.c_str());
                    all_ok = false;
                }
            }

            std::vector<std::vector<double>> times(candidates.size());
            std::vector<size_t> order(candidates.size());
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            for (const candidate& c : candidates)
                convert_screen(c, memory.data(), s, buffer, nullptr);
            for (int r = 0; r < rounds; ++r) {
                std::shuffle(order.begin(), order.end(), shuffler);
                for (const size_t j : order) {
                    timespec start{}, end{};
                    clock_gettime(CLOCK_MONOTONIC, &start);
                    convert_screen(candidates[j], memory.data(), s, buffer, nullptr);
                    clock_gettime(CLOCK_MONOTONIC, &end);
                    times[j].push_back(seconds(start, end));
                }
            }
            const double yuv_ms = quantile(times[1], 0.5) * 1e3;
            for (size_t j = 0; j < candidates.size(); ++j) {
                const double ms = quantile(times[j], 0.5) * 1e3;
                const double spread = (quantile(times[j], 0.75) - quantile(times[j], 0.25)) * 1e3 / ms;
                std::printf("  %-10s %-7s %-34s %10.3f %6.1f%% %10.3f\n", size.c_str(), b.name,
                            candidates[j].name.c_str(), ms, 100 * spread, ms / yuv_ms);
            }
            ratios.push_back({"rastersnap / " + std::string(b.yuv_name) + ", " + size + " " + b.name,
                              quantile(times[0], 0.5) * 1e3 / yuv_ms});
        }
    }
    std::printf("\nTargets:\n");
    for (const auto& r : ratios)
        target(r.first, r.second, 1.1);
    std::printf("\n%s\n", all_ok ? "All targets met." : "Some targets were missed.");
    return all_ok ? 0 : 1;
}
