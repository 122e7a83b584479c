// Reads this machine's /dev/fb0 with each read path the tool has and
// prints how fast each went, with what the tool would choose, in a form to
// paste into an issue. On the memory a driver maps uncached or
// write-combining, this is the figure that no fake device can give.
//
// Usage: screen_read_benchmark [seconds per path, default 1]
// Needs what rastersnap needs: read and write access to /dev/fb0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/utsname.h>
#include <vector>

#include "capture_steps.h"
#include "framebuffer_device.h"
#include "line_reader.h"
#include "output_stream.h"
#include "pixel_convert.h"
#include "read_file.h"
#include "row_chunks.h"
#include "screen_memory_name.h"

namespace {

// Tries the keys in order as plain, case-sensitive substrings of the file. A key that is missing,
// or whose line holds no colon, passes the turn to the next one, so an empty text ends in
// "(unknown)".
std::string processor_model()
{
    const std::string info = read_file("/proc/cpuinfo");
    for (const char* key : {"model name", "Model", "CPU part"}) {
        const size_t at = info.find(key);
        if (at == std::string::npos)
            continue;
        const size_t colon = info.find(':', at);
        const size_t end = info.find('\n', at);
        // The colon must come before the line's end, or it belongs to a later line. For "model
        // name\t: Foo\n" the colon is at 11 and the newline at 16, so 3 characters are taken from
        // 13. On a last line without a newline, end is npos and substr stops at the end of the
        // text.
        if (colon != std::string::npos && colon < end)
            return info.substr(colon + 2, end - colon - 2);
    }
    return "(unknown)";
}

// The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives 1 - 0.8 =
// 0.2.
double seconds(const timespec& a, const timespec& b)
{
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// The tool's output buffer, as large.
unsigned char output[output_stream::capacity];

// One whole screen through the path, as the tool converts it, into a
// buffer that is never written out.
void read_screen(const frame_view& view, const pixel_converter& converter, const line_reader* reader)
{
    bounce_buffer bounce;
    bounce.reader = reader;
    if (reader != nullptr && reader->begin != nullptr)
        reader->begin();
    // The last callback sets this back to 0 where a writer would empty the buffer, so a screen
    // larger than output keeps reusing it.
    size_t used = 0;
    convert_rows<3>(
        view, output, sizeof output, used,
        [&](const unsigned char* from, size_t count, unsigned char* to) {
            if (reader != nullptr)
                convert_through_bounce(bounce, converter, from, count, to);
            else
                converter.row(converter, from, count, to);
        },
        [&used] { used = 0; });
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds_per_path = argc > 1 ? std::atof(argv[1]) : 1.0;
    framebuffer_device device;
    const capture_status status = prepare_capture(device);
    if (status != capture_ok) {
        std::fprintf(stderr, "screen_read_benchmark: /dev/fb0 cannot be captured (status %d, as rastersnap's)\n",
                     static_cast<int>(status));
        return 1;
    }
    const frame_view view = make_view(device);
    pixel_converter converter;
    prepare_converter(view.layout, converter);
    const line_reader* chosen = line_reader_for(view.memory);
    char id[sizeof device.fixed.id + 1] = {};
    std::memcpy(id, device.fixed.id, sizeof device.fixed.id);
    const double bytes = 4.0 * view.width * view.height;
    utsname host{};
    uname(&host);

    std::printf("```\nrastersnap screen read benchmark\n");
    std::printf("kernel:     %s %s %s\n", host.sysname, host.release, host.machine);
    std::printf("processor:  %s\n", processor_model().c_str());
    std::printf("fix.id:     \"%s\" (%s memory, by the driver's id)\n", id, screen_memory_name(view.memory));
    std::printf("screen:     %ux%u, line_length %u, smem_len %u\n", view.width, view.height, view.stride,
                device.fixed.smem_len);
    std::printf("rastersnap: reads with %s, converts with %s\n\n", chosen != nullptr ? chosen->name : "portable",
                converter.routine_name);
    std::printf("%-10s %-16s %12s %12s %7s\n", "path", "for", "best MB/s", "median MB/s", "passes");

    std::vector<const line_reader*> paths = {nullptr};
    const line_reader_list list = line_readers();
    for (size_t i = 0; i < list.count; ++i)
        if (list.readers[i].available())
            paths.push_back(&list.readers[i]);
    for (const line_reader* path : paths) {
        std::vector<double> rates;
        timespec begin{}, now{};
        clock_gettime(CLOCK_MONOTONIC, &begin);
        do {
            timespec a{}, b{};
            clock_gettime(CLOCK_MONOTONIC, &a);
            read_screen(view, converter, path);
            clock_gettime(CLOCK_MONOTONIC, &b);
            rates.push_back(bytes / seconds(a, b) / 1e6);
            now = b;
        } while (rates.size() < 3 || seconds(begin, now) < seconds_per_path);
        std::sort(rates.begin(), rates.end());
        std::printf("%-10s %-16s %12.0f %12.0f %7zu\n", path != nullptr ? path->name : "portable",
                    path != nullptr ? screen_memory_name(path->memory) : "cached", rates.back(), rates[rates.size() / 2],
                    rates.size());
    }
    std::printf("```\n");
    release(device);
    return 0;
}
