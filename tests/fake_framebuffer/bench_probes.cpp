// Measurement aids for the benchmark, asked for with FAKE_FB_REPORT and kept
// out of the default log because they change from run to run: where the
// device memory was mapped (to tell its loads from others in a trace), and
// the process's resident anonymous memory when it unmaps the device.
#include "preload.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool loaded = false;
bool report = false;

bool reporting()
{
    if (!loaded) {
        loaded = true;
        report = std::getenv("FAKE_FB_REPORT") != nullptr;
    }
    return report;
}

// Resident anonymous memory: what the process allocated itself, without
// the device mapping or the program's file pages.
unsigned long anonymous_kb()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    unsigned long kb = 0;
    if (status == nullptr)
        return 0;
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "RssAnon: %lu", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

} // namespace

namespace fake_fb {

void probe_mapped(const void* address)
{
    if (reporting())
        log_line("mapped at=%p", address);
}

void probe_unmapping()
{
    if (reporting())
        log_line("anon_kb=%lu", anonymous_kb());
}

} // namespace fake_fb
