// Times rastersnap against the floor program (and ffmpeg's fbdev input, where
// installed) through the fake framebuffer, on several colour layouts, and
// counts with valgrind what one pixel costs. Every figure is a ratio to a
// baseline measured in the same run.
//
// Usage: capture_benchmark [--rastersnap PATH] [runs per program]
// (capture_benchmark --print-routine prints the shuffle routine this build
// chooses here, for the run under valgrind.)
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "exec_words.h"
#include "pixel_convert.h"
#include "read_file.h"
#include "report.h"
#include "test_image.h"

namespace {

struct screen {
    unsigned width;
    unsigned height;
};

struct program {
    std::string name;
    std::vector<std::string> argv;
    // Added to the fake's environment for this program's runs.
    std::vector<std::string> env = {};
};

std::vector<std::string> with_own(const std::vector<std::string>& env, const program& p)
{
    std::vector<std::string> all = env;
    all.insert(all.end(), p.env.begin(), p.env.end());
    return all;
}

// A channel as the fake is told to report it (FAKE_FB_GEOMETRY's keys).
struct fake_channel {
    unsigned offset;
    unsigned length;
};

// A colour description the fake reports, as the fake's geometry keys.
struct colour_layout {
    const char* name;
    fake_channel red, green, blue;
    // Whether the byte shuffle serves it, and so the 1.05 bound applies.
    bool bytes;
};

const colour_layout layouts[] = {
    {"usual", {16, 8}, {8, 8}, {0, 8}, true},
    {"vfb", {0, 8}, {8, 8}, {16, 8}, true},
    {"2-10-10-10", {20, 10}, {10, 10}, {0, 10}, false},
};

// Per process, so that two benchmarks on one machine keep apart.
const std::string suffix = "-" + std::to_string(getpid());
const std::string memory_path = "/dev/shm/rastersnap-bench-memory" + suffix;
const std::string log_path = "/tmp/rastersnap-bench-log" + suffix;
const std::string file_sink = "/tmp/rastersnap-bench-image" + suffix + ".ppm";
const std::string trace_path = "/tmp/rastersnap-bench-trace" + suffix;
// A link to the fake: ld.so splits LD_PRELOAD at spaces and colons, which
// the build tree's path may hold.
const std::string preload_path = "/tmp/rastersnap-bench-fake" + suffix + ".so";

std::string find_in_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string load_average()
{
    std::string text = read_file("/proc/loadavg");
    std::istringstream fields(text);
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

constexpr size_t huge_page = 2 * 1024 * 1024;

// Adds delta to the kernel's huge page reservation (never below zero).
// Relative, not a saved value put back, so that two benchmarks running at
// once on the shared machine each take back only their own pages; written
// with system calls alone, so that a signal handler may call it.
void adjust_huge_pages(long delta)
{
    const char path[] = "/proc/sys/vm/nr_hugepages";
    char text[32];
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long value = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    value = value + delta > 0 ? value + delta : 0;
    size_t length = 0;
    char digits[32];
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (size_t i = 0; i < length; ++i)
        text[i] = digits[length - 1 - i];
    text[length++] = '\n';
    fd = open(path, O_WRONLY);
    if (fd < 0)
        return;
    const ssize_t ignored = write(fd, text, length);
    (void)ignored;
    close(fd);
}

// The pages this run reserved, for a run interrupted by a signal: the
// machine is shared and must not keep them, nor the files.
volatile long reserved_pages = 0;

void release_and_exit(int signal)
{
    adjust_huge_pages(-reserved_pages);
    for (const std::string* path : {&memory_path, &log_path, &file_sink, &trace_path, &preload_path})
        unlink(path->c_str());
    _exit(128 + signal);
}

// Video memory is physically contiguous and mapped in full at mmap time; a
// file on 4 KiB pages costs the kernel thousands of page insertions per run
// instead, as much as the capture itself. Huge pages, when root may reserve
// them, bring the fake's mapping cost down to that of real video memory.
struct huge_pages {
    int fd = -1;
    std::string path;

    huge_pages(const huge_pages&) = delete;
    huge_pages& operator=(const huge_pages&) = delete;
    huge_pages() = default;
    ~huge_pages()
    {
        if (fd >= 0)
            close(fd);
        adjust_huge_pages(-reserved_pages);
        reserved_pages = 0;
    }
};

long free_huge_pages()
{
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);)
        if (line.rfind("HugePages_Free:", 0) == 0)
            return std::atol(line.c_str() + 15);
    return 0;
}

bool reserve_huge_pages(huge_pages& pages, size_t bytes)
{
    if (geteuid() != 0)
        return false;
    const long needed = static_cast<long>((bytes + huge_page - 1) / huge_page);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, release_and_exit);
    reserved_pages = needed;
    adjust_huge_pages(needed);
    pages.fd = memfd_create("rastersnap-bench-memory", MFD_HUGETLB | MFD_CLOEXEC);
    if (free_huge_pages() < needed || pages.fd < 0)
        return false;
    pages.path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pages.fd);
    return true;
}

void fill(unsigned char* memory, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        memory[i] = pattern_byte(i);
}

// The device memory: a screen of pixels in the tests' pattern, in RAM
// as real video memory would be. Returns the path the fake opens.
std::string make_memory(const screen& s, const huge_pages* pages = nullptr)
{
    const size_t size = size_t{s.width} * s.height * 4;
    if (pages != nullptr && !pages->path.empty()) {
        const size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
        void* memory = MAP_FAILED;
        if (ftruncate(pages->fd, 0) == 0 && ftruncate(pages->fd, static_cast<off_t>(rounded)) == 0)
            memory = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_SHARED, pages->fd, 0);
        if (memory != MAP_FAILED) {
            fill(static_cast<unsigned char*>(memory), rounded);
            munmap(memory, rounded);
            return pages->path;
        }
    }
    std::vector<unsigned char> memory(size);
    fill(memory.data(), size);
    std::ofstream(memory_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
    return memory_path;
}

std::string geometry(const screen& s, const colour_layout& layout)
{
    std::string g = "xres=" + std::to_string(s.width) + " yres=" + std::to_string(s.height);
    const std::pair<const char*, fake_channel> channels[] = {
        {"red", layout.red}, {"green", layout.green}, {"blue", layout.blue}};
    for (const auto& c : channels)
        g += std::string(" ") + c.first + "_offset=" + std::to_string(c.second.offset) + " " + c.first
             + "_length=" + std::to_string(c.second.length);
    return g;
}

std::vector<std::string> fake_environment(const screen& s, const colour_layout& layout, const std::string& memory,
                                          bool report)
{
    std::vector<std::string> env = {
        "LD_PRELOAD=" + preload_path,
        "FAKE_FB_MEMORY=" + memory,
        "FAKE_FB_GEOMETRY=" + geometry(s, layout),
        "PATH=/usr/bin:/bin",
    };
    if (report) {
        env.push_back("FAKE_FB_LOG=" + log_path);
        env.push_back("FAKE_FB_REPORT=1");
    }
    return env;
}

// The image a correct capture gives of the benchmark's memory, computed
// from the description alone, each pixel's value read in this processor's
// byte order.
std::string expected_image(const screen& s, const colour_layout& layout)
{
    const auto field = [](const fake_channel& c) { return colour_field{c.offset, c.length, 0}; };
    return expected_image_described(s.width, s.height, 4 * s.width, field(layout.red), field(layout.green),
                                    field(layout.blue), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
}

// Runs argv with standard output on sink; returns wall seconds, or -1 when
// the program failed.
double run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& sink)
{
    std::vector<std::string> a = argv, e = env;
    const std::vector<char*> args = exec_words(a), envp = exec_words(e);
    const int out = open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return -1;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(out, 1);
        dup2(quiet, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    close(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(start, end);
}

std::mt19937 shuffler(2026);

std::string size_name(const screen& s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// One program's figures in a group of interleaved rounds.
struct timing {
    double ms = 0;
    double spread = 0;
    double ratio = 0;
    double ratio_spread = 0;
};

// Times the programs (rastersnap, the floor and optionally ffmpeg, in that
// order) in interleaved rounds. false when a run failed.
bool time_group(const std::vector<const program*>& timed, const std::vector<std::string>& env,
                const std::string& sink, int runs, std::vector<timing>* result)
{
    bool ok = true;
    // Seconds per program and round, -1 for a failed run.
    std::vector<std::vector<double>> times(timed.size(), std::vector<double>(runs, -1));
    for (const program* p : timed)
        run(p->argv, with_own(env, *p), sink);  // warm the page cache and the loader
    for (int i = 0; i < runs; ++i) {
        // rastersnap and the floor run back to back, in a fresh order each
        // round. ffmpeg, where timed, runs before or after the pair, and a
        // run of the floor that is not timed follows it: its 200 ms of work
        // leave the caches cold for whichever program comes next.
        size_t pair[2] = {0, 1};
        if (shuffler() % 2 != 0)
            std::swap(pair[0], pair[1]);
        const bool ffmpeg_first = timed.size() > 2 && shuffler() % 2 != 0;
        std::vector<size_t> order;
        if (ffmpeg_first)
            order.push_back(2);
        order.insert(order.end(), pair, pair + 2);
        if (timed.size() > 2 && !ffmpeg_first)
            order.push_back(2);
        for (const size_t j : order) {
            times[j][i] = run(timed[j]->argv, with_own(env, *timed[j]), sink);
            ok = ok && times[j][i] >= 0;
            if (j == 2)
                run(timed[1]->argv, with_own(env, *timed[1]), sink);
        }
    }
    result->assign(timed.size(), timing{});
    for (size_t j = 0; j < timed.size(); ++j) {
        // The ratio is taken within each round, between runs moments apart,
        // so that the load other users put on the machine, which drifts over
        // seconds, cancels.
        std::vector<double> own, ratios;
        for (int i = 0; i < runs; ++i) {
            if (times[j][i] >= 0)
                own.push_back(times[j][i]);
            if (times[j][i] >= 0 && times[1][i] > 0)
                ratios.push_back(times[j][i] / times[1][i]);
        }
        if (own.empty() || ratios.empty())
            return false;
        timing& t = (*result)[j];
        t.ms = quantile(own, 0.5) * 1e3;
        t.spread = (quantile(own, 0.75) - quantile(own, 0.25)) * 1e3 / t.ms;
        t.ratio = quantile(ratios, 0.5);
        t.ratio_spread = (quantile(ratios, 0.75) - quantile(ratios, 0.25)) / t.ratio;
    }
    return ok;
}

std::string timing_row(const std::string& size, const char* layout, const std::string& sink, const program& p,
                       const timing& t)
{
    char line[160];
    std::snprintf(line, sizeof line, "  %-10s %-11s %-13s %-11s %10.2f %6.1f%% %9.3f %6.1f%%\n", size.c_str(), layout,
                  sink.c_str(), p.name.c_str(), t.ms, 100 * t.spread, t.ratio, 100 * t.ratio_spread);
    return line;
}

void time_programs(const std::vector<program>& programs, int runs)
{
    const screen screens[] = {{1920, 1080}, {3840, 2160}};
    const std::pair<std::string, std::string> sinks[] = {{"/dev/null", "/dev/null"}, {"file in /tmp", file_sink}};
    const bool have_ffmpeg = programs.size() > 2;
    huge_pages pages;
    const bool huge = reserve_huge_pages(pages, size_t{3840} * 2160 * 4);
    std::printf("Wall time per capture, median of %d interleaved runs, device memory on %s.\n", runs,
                huge ? "2 MiB pages (mapped as cheaply as video memory)"
                     : "4 KiB pages (no huge pages could be reserved: mapping costs inflate every program alike)");
    std::printf("x floor: the median of each round's ratio to the floor's run. Spread: the middle half,\n"
                "(q3 - q1) / median, of the times and of the ratios.\n\n");
    const std::string heading = [] {
        char line[160];
        std::snprintf(line, sizeof line, "  %-10s %-11s %-13s %-11s %10s %7s %9s %7s\n", "screen", "layout", "output",
                      "program", "median ms", "spread", "x floor", "spread");
        return std::string(line);
    }();
    std::printf("%s", heading.c_str());
    std::map<std::string, double> ratio;
    // ffmpeg's rounds are kept apart from those the floor targets come from,
    // whose ratios it would make noisier; printed after them.
    std::string peer_rows, peer_checks;
    for (const screen& s : screens) {
        const std::string memory = make_memory(s, &pages);
        const std::string size = size_name(s);
        for (const colour_layout& layout : layouts) {
            const std::vector<std::string> env = fake_environment(s, layout, memory, false);
            for (const auto& sink : sinks) {
                std::vector<timing> t;
                if (!time_group({&programs[0], &programs[1]}, env, sink.second, runs, &t)) {
                    std::printf("  a run failed on %s %s\n", size.c_str(), layout.name);
                    all_ok = false;
                }
                for (size_t j = 0; j < t.size(); ++j) {
                    std::printf("%s", timing_row(size, layout.name, sink.first, programs[j], t[j]).c_str());
                    ratio[programs[j].name + " " + size + " " + layout.name + " " + sink.first] = t[j].ratio;
                }
                // ffmpeg is timed on the usual layout to /dev/null only: it
                // is two orders of magnitude slower, and its lead is
                // compared there.
                if (have_ffmpeg && &layout == &layouts[0] && &sink == &sinks[0]) {
                    if (!time_group({&programs[0], &programs[1], &programs[2]}, env, sink.second, runs, &t)) {
                        peer_rows += "  a run failed on " + size + " with ffmpeg\n";
                        all_ok = false;
                    }
                    for (size_t j = 0; j < t.size(); ++j) {
                        peer_rows += timing_row(size, layout.name, sink.first, programs[j], t[j]);
                        ratio["with ffmpeg " + programs[j].name + " " + size + " " + sink.first] = t[j].ratio;
                    }
                }
            }
            // A fast capture counts only when its image is right.
            const std::string expected = expected_image(s, layout);
            run(programs[0].argv, env, file_sink);
            const bool right = read_file(file_sink) == expected;
            all_ok = all_ok && right;
            std::printf("  %s %s: rastersnap's image is %s\n", size.c_str(), layout.name,
                        right ? "the one the description gives" : "WRONG");
            if (have_ffmpeg && layout.bytes) {
                // The peer reads the description too: the same screen gives
                // the same image.
                run(programs[2].argv, env, file_sink);
                peer_checks += "  " + size + " " + layout.name + ": ffmpeg's image is "
                               + (read_file(file_sink) == expected ? "identical" : "DIFFERENT") + "\n";
            }
        }
    }
    if (have_ffmpeg)
        std::printf("\nWith ffmpeg, in rounds of their own:\n\n%s%s%s", heading.c_str(), peer_rows.c_str(),
                    peer_checks.c_str());
    std::printf("\nTargets:\n");
    double lowest = 1e9;
    for (const screen& s : screens)
        for (const colour_layout& layout : layouts) {
            const double r = ratio["rastersnap " + size_name(s) + " " + layout.name + " /dev/null"];
            target("rastersnap / floor, " + size_name(s) + " " + layout.name + " to /dev/null", r,
                   layout.bytes ? 1.05 : 4.0);
            if (layout.bytes)
                lowest = std::min(lowest, r);
        }
    // A floor that the tool beats is not one.
    target("rastersnap / floor, lowest of the byte layouts (floor is a floor)", lowest, 0.95, true);
    if (have_ffmpeg) {
        // (ffmpeg / rastersnap) / (ffmpeg / floor), each from the per-round
        // ratios to the floor.
        const double ours = ratio["with ffmpeg rastersnap 1920x1080 /dev/null"];
        const double theirs = ratio["with ffmpeg ffmpeg 1920x1080 /dev/null"];
        target("lead over ffmpeg / floor's lead over ffmpeg, 1920x1080 usual", (theirs / ours) / theirs, 0.95, true);
    }
}

// The streaming path on cached memory, where it cannot gain: the fake
// reports efifb's id, so rastersnap reads through the bounce buffer, timed
// against its own portable path in the same rounds. Reported, not held to
// a target: on the memory it is for, the gain is what counts.
void time_forced_streaming(const program& rastersnap, int runs)
{
    const screen screens[] = {{1920, 1080}, {3840, 2160}};
    const program streaming = {"streaming", rastersnap.argv, {"FAKE_FB_ID=EFI VGA"}};
    huge_pages pages;
    reserve_huge_pages(pages, size_t{3840} * 2160 * 4);
    std::printf("\nThe streaming path forced on cached memory (the fake reporting \"EFI VGA\"), against the\n"
                "portable path in the same rounds, usual layout to /dev/null:\n\n");
    std::printf("  %-10s %-11s %10s %7s %18s %7s\n", "screen", "program", "median ms", "spread", "x portable path",
                "spread");
    for (const screen& s : screens) {
        const std::string memory = make_memory(s, &pages);
        const std::vector<std::string> env = fake_environment(s, layouts[0], memory, false);
        std::vector<timing> t;
        if (!time_group({&streaming, &rastersnap}, env, "/dev/null", runs, &t)) {
            std::printf("  a run failed on %s\n", size_name(s).c_str());
            all_ok = false;
            continue;
        }
        const program* timed[] = {&streaming, &rastersnap};
        for (size_t j = 0; j < 2; ++j)
            std::printf("  %-10s %-11s %10.2f %6.1f%% %18.3f %6.1f%%\n", size_name(s).c_str(), timed[j]->name.c_str(),
                        t[j].ms, 100 * t[j].spread, t[j].ratio, 100 * t[j].ratio_spread);
        run(streaming.argv, with_own(env, streaming), file_sink);
        const bool right = read_file(file_sink) == expected_image(s, layouts[0]);
        all_ok = all_ok && right;
        std::printf("  %s: the streaming path's image is %s\n", size_name(s).c_str(),
                    right ? "the one the description gives" : "WRONG");
    }
}

struct trace_counts {
    double instructions = 0;
    double mapping_loads = 0;
};

// Runs the program under valgrind's lackey and counts every guest
// instruction and every load that touches the device mapping.
bool trace(const program& p, const screen& s, trace_counts* counts)
{
    const std::string memory = make_memory(s);
    unlink(log_path.c_str());
    std::vector<std::string> argv = {find_in_path("valgrind"), "--tool=lackey", "--trace-mem=yes",
                                     "--log-file=" + trace_path};
    argv.insert(argv.end(), p.argv.begin(), p.argv.end());
    if (run(argv, fake_environment(s, layouts[0], memory, true), "/dev/null") < 0)
        return false;
    unsigned long long base = 0;
    std::istringstream log(read_file(log_path));
    for (std::string line; std::getline(log, line);)
        if (line.rfind("mapped at=", 0) == 0)
            base = std::strtoull(line.c_str() + 10, nullptr, 16);
    const unsigned long long end = base + 4ull * s.width * s.height;
    FILE* f = std::fopen(trace_path.c_str(), "r");
    if (f == nullptr || base == 0)
        return false;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == 'I') {
            counts->instructions += 1;
        } else if (line[0] == ' ' && (line[1] == 'L' || line[1] == 'M')) {
            const unsigned long long address = std::strtoull(line + 3, nullptr, 16);
            if (address >= base && address < end)
                counts->mapping_loads += 1;
        }
    }
    std::fclose(f);
    unlink(trace_path.c_str());
    return true;
}

// The shuffle routine the conversion takes for the usual layout in this
// process, as this build's rastersnap chooses it.
const char* chosen_routine()
{
    pixel_converter converter;
    prepare_converter(assumed_layout(), converter);
    return converter.routine_name;
}

// The same choice made under valgrind, whose processor lacks some of the
// host's instructions (AVX-512 among them): this benchmark run again there
// with --print-routine.
std::string routine_under_valgrind()
{
    const std::string command =
        "'" + find_in_path("valgrind") + "' --tool=none -q /proc/" + std::to_string(getpid()) + "/exe --print-routine";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    char name[64] = "";
    if (std::fgets(name, sizeof name, pipe) == nullptr)
        name[0] = '\0';
    pclose(pipe);
    name[std::strcspn(name, "\n")] = '\0';
    return name;
}

void count_per_pixel(const std::vector<program>& programs)
{
    if (find_in_path("valgrind").empty()) {
        std::printf("\nvalgrind is not installed: no instruction or load counts.\n");
        all_ok = false;
        return;
    }
    // valgrind's processor is not the host's, so the routine counted need
    // not be the one timed.
    const std::string counted = routine_under_valgrind();
    const std::string timed = chosen_routine();
    std::printf("\nShuffle routine: %s when timed, %s when counted under valgrind%s.\n", timed.c_str(),
                counted.empty() ? "(unknown)" : counted.c_str(),
                counted == timed ? "" : ": the counts below are not of the timed routine");
    // The difference between two screen sizes leaves out start-up and exit.
    const screen small{640, 480}, large{1280, 960};
    const double pixels = static_cast<double>(large.width) * large.height - static_cast<double>(small.width) * small.height;
    std::printf("\nPer pixel on the usual layout, counted by valgrind (lackey), %ux%u minus %ux%u:\n\n", large.width,
                large.height, small.width, small.height);
    std::printf("  %-11s %14s %20s\n", "program", "instructions", "loads from mapping");
    double instructions = 0, loads = 0;
    for (size_t j = 0; j < 2; ++j) {
        trace_counts a, b;
        if (!trace(programs[j], small, &a) || !trace(programs[j], large, &b)) {
            std::printf("  %s could not be traced\n", programs[j].name.c_str());
            all_ok = false;
            continue;
        }
        const double i = (b.instructions - a.instructions) / pixels;
        const double l = (b.mapping_loads - a.mapping_loads) / pixels;
        std::printf("  %-11s %14.3f %20.3f\n", programs[j].name.c_str(), i, l);
        if (j == 0) {
            instructions = i;
            loads = l;
        }
    }
    std::printf("\nTargets:\n");
    target("rastersnap loads from the mapping per pixel", loads, 0.26);
    target("rastersnap instructions per pixel", instructions, 1.0);
}

bool anonymous_kb(const program& p, const screen& s, unsigned long* kb)
{
    const std::string memory = make_memory(s);
    unlink(log_path.c_str());
    if (run(p.argv, fake_environment(s, layouts[0], memory, true), "/dev/null") < 0)
        return false;
    std::istringstream log(read_file(log_path));
    for (std::string line; std::getline(log, line);)
        if (std::sscanf(line.c_str(), "anon_kb=%lu", kb) == 1)
            return true;
    return false;
}

void measure_memory(const program& rastersnap)
{
    const screen small{640, 480}, huge{7680, 4320};
    unsigned long a = 0, b = 0;
    if (!anonymous_kb(rastersnap, small, &a) || !anonymous_kb(rastersnap, huge, &b)) {
        std::printf("\nanonymous memory could not be measured\n");
        all_ok = false;
        return;
    }
    std::printf("\nResident anonymous memory of rastersnap at release (device mapping not counted):\n\n");
    std::printf("  640x480: %lu KiB   7680x4320: %lu KiB\n", a, b);
    std::printf("\nTargets:\n");
    target("growth from 640x480 to 7680x4320", static_cast<double>(b) - static_cast<double>(a), 256, false, " KiB");
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 51;
    std::string rastersnap = RASTERSNAP_BINARY;
    if (argc == 2 && std::strcmp(argv[1], "--print-routine") == 0) {
        std::printf("%s\n", chosen_routine());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rastersnap") == 0 && i + 1 < argc) {
            rastersnap = argv[++i];
        } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
            runs = std::max(1, std::atoi(argv[i]));
        } else {
            std::fprintf(stderr, "usage: %s [--rastersnap PATH] [runs per program]\n", argv[0]);
            return 2;
        }
    }
    if (access(rastersnap.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s: not an executable\n", rastersnap.c_str());
        return 2;
    }
    std::vector<program> programs = {
        {"rastersnap", {rastersnap}},
        {"floor", {FLOOR_BINARY}},
    };
    std::printf("rastersnap: %s\nfloor and benchmark: built by %s\nload average at start: %s\n\n",
                rastersnap.c_str(), BUILD_COMPILER, load_average().c_str());
    const std::string ffmpeg = find_in_path("ffmpeg");
    if (!ffmpeg.empty())
        programs.push_back({"ffmpeg",
                            {ffmpeg, "-nostdin", "-loglevel", "error", "-f", "fbdev", "-i", "/dev/fb0", "-frames:v",
                             "1", "-f", "image2pipe", "-c:v", "ppm", "-"}});
    else
        std::printf("ffmpeg is not installed: no peer in this run.\n\n");

    unlink(preload_path.c_str());
    if (symlink(FAKE_FRAMEBUFFER_LIBRARY, preload_path.c_str()) != 0) {
        std::fprintf(stderr, "%s: could not be made\n", preload_path.c_str());
        return 2;
    }
    time_programs(programs, runs);
    time_forced_streaming(programs[0], runs);
    count_per_pixel(programs);
    measure_memory(programs[0]);
    unlink(memory_path.c_str());
    unlink(file_sink.c_str());
    unlink(log_path.c_str());
    unlink(preload_path.c_str());
    std::printf("\nload average at end: %s\n", load_average().c_str());
    std::printf("\n%s\n", all_ok ? "All targets met." : "Some targets were missed.");
    return all_ok ? 0 : 1;
}
