// Times rastersnap against the floor program (and ffmpeg's fbdev input, where
// installed) through the fake framebuffer, and counts with valgrind what one
// pixel costs. Every figure is a ratio to a baseline measured in the same run.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "read_file.h"

namespace {

struct screen {
    unsigned width;
    unsigned height;
};

struct program {
    std::string name;
    std::vector<std::string> argv;
};

const char memory_path[] = "/dev/shm/rastersnap-bench-memory";
const char log_path[] = "/tmp/rastersnap-bench-log";
const char file_sink[] = "/tmp/rastersnap-bench-image.ppm";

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

constexpr size_t huge_page = 2 * 1024 * 1024;

// Video memory is physically contiguous and mapped in full at mmap time; a
// file on 4 KiB pages costs the kernel thousands of page insertions per run
// instead, as much as the capture itself. Huge pages, when root may reserve
// them, bring the fake's mapping cost down to that of real video memory.
struct huge_pages {
    long reserved_before = -1;
    int fd = -1;
    std::string path;

    huge_pages(const huge_pages&) = delete;
    huge_pages& operator=(const huge_pages&) = delete;
    huge_pages() = default;
    ~huge_pages()
    {
        if (fd >= 0)
            close(fd);
        if (reserved_before >= 0)
            std::ofstream("/proc/sys/vm/nr_hugepages") << reserved_before;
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
    std::ifstream("/proc/sys/vm/nr_hugepages") >> pages.reserved_before;
    std::ofstream("/proc/sys/vm/nr_hugepages") << pages.reserved_before + needed;
    pages.fd = memfd_create("rastersnap-bench-memory", MFD_HUGETLB | MFD_CLOEXEC);
    if (free_huge_pages() < needed || pages.fd < 0)
        return false;
    pages.path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pages.fd);
    return true;
}

void fill(unsigned char* memory, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        memory[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
}

// The device memory: a screen of pixels in a deterministic pattern, in RAM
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

std::vector<std::string> fake_environment(const screen& s, const std::string& memory, bool report)
{
    std::vector<std::string> env = {
        "LD_PRELOAD=" FAKE_FRAMEBUFFER_LIBRARY,
        "FAKE_FB_MEMORY=" + memory,
        "FAKE_FB_GEOMETRY=xres=" + std::to_string(s.width) + " yres=" + std::to_string(s.height),
        "PATH=/usr/bin:/bin",
    };
    if (report) {
        env.push_back(std::string("FAKE_FB_LOG=") + log_path);
        env.push_back("FAKE_FB_REPORT=1");
    }
    return env;
}

// Runs argv with standard output on sink; returns wall seconds, or -1 when
// the program failed.
double run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* sink)
{
    std::vector<std::string> a = argv, e = env;
    std::vector<char*> args, envp;
    for (std::string& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);
    for (std::string& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const int out = open(sink, O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool all_ok = true;
std::mt19937 shuffler(2026);

void target(const char* what, double value, double limit, const char* unit = "")
{
    const bool ok = value <= limit;
    all_ok = all_ok && ok;
    std::printf("  %-58s %9.3f%s  (target <= %g%s)  %s\n", what, value, unit, limit, unit, ok ? "ok" : "MISSED");
}

void time_programs(const std::vector<program>& programs, int runs)
{
    const screen screens[] = {{1920, 1080}, {3840, 2160}};
    const char* sinks[] = {"/dev/null", file_sink};
    huge_pages pages;
    const bool huge = reserve_huge_pages(pages, size_t{3840} * 2160 * 4);
    std::printf("Wall time per capture, median of %d interleaved runs, device memory on %s:\n\n", runs,
                huge ? "2 MiB pages (mapped as cheaply as video memory)"
                     : "4 KiB pages (no huge pages could be reserved: mapping costs inflate every program alike)");
    std::printf("  %-10s %-34s %-11s %10s %9s\n", "screen", "output", "program", "median ms", "x floor");
    std::map<std::string, double> ratio;
    for (const screen& s : screens) {
        const std::vector<std::string> env = fake_environment(s, make_memory(s, &pages), false);
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        for (const char* sink : sinks) {
            std::vector<std::vector<double>> times(programs.size());
            for (const program& p : programs)
                run(p.argv, env, sink);  // warm the page cache and the loader
            std::vector<size_t> order(programs.size());
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            for (int i = 0; i < runs; ++i) {
                // A fresh order each round, so that no program is always the
                // one that runs after ffmpeg has churned the caches.
                std::shuffle(order.begin(), order.end(), shuffler);
                for (const size_t j : order) {
                    const double t = run(programs[j].argv, env, sink);
                    if (t < 0) {
                        std::printf("  %s failed on %s\n", programs[j].name.c_str(), size.c_str());
                        all_ok = false;
                        continue;
                    }
                    times[j].push_back(t);
                }
            }
            const double floor_ms = median(times[1]) * 1e3;
            for (size_t j = 0; j < programs.size(); ++j) {
                if (times[j].empty())
                    continue;
                const double ms = median(times[j]) * 1e3;
                std::printf("  %-10s %-34s %-11s %10.2f %9.2f\n", size.c_str(), sink, programs[j].name.c_str(), ms,
                            ms / floor_ms);
                ratio[programs[j].name + " " + size + " " + sink] = ms / floor_ms;
            }
        }
        if (programs.size() > 2) {
            // One more check on the peer: the same screen gives the same image.
            run(programs[0].argv, env, file_sink);
            const std::string ours = read_file(file_sink);
            run(programs[2].argv, env, file_sink);
            std::printf("  %s: ffmpeg's image is %s rastersnap's\n", size.c_str(),
                        read_file(file_sink) == ours ? "byte-identical to" : "DIFFERENT from");
        }
    }
    std::printf("\nTargets:\n");
    target("rastersnap / floor, 1920x1080 to /dev/null", ratio["rastersnap 1920x1080 /dev/null"], 1.05);
    target("rastersnap / floor, 3840x2160 to /dev/null", ratio["rastersnap 3840x2160 /dev/null"], 1.05);
    if (programs.size() > 2)
        target("rastersnap / ffmpeg, 1920x1080 to /dev/null",
               ratio["rastersnap 1920x1080 /dev/null"] / ratio["ffmpeg 1920x1080 /dev/null"], 1.0 / 50);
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
    unlink(log_path);
    const char trace_path[] = "/tmp/rastersnap-bench-trace";
    std::vector<std::string> argv = {find_in_path("valgrind"), "--tool=lackey", "--trace-mem=yes",
                                     std::string("--log-file=") + trace_path};
    argv.insert(argv.end(), p.argv.begin(), p.argv.end());
    if (run(argv, fake_environment(s, memory, true), "/dev/null") < 0)
        return false;
    unsigned long long base = 0;
    std::istringstream log(read_file(log_path));
    for (std::string line; std::getline(log, line);)
        if (line.rfind("mapped at=", 0) == 0)
            base = std::strtoull(line.c_str() + 10, nullptr, 16);
    const unsigned long long end = base + 4ull * s.width * s.height;
    FILE* f = std::fopen(trace_path, "r");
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
    unlink(trace_path);
    return true;
}

void count_per_pixel(const std::vector<program>& programs)
{
    if (find_in_path("valgrind").empty()) {
        std::printf("\nvalgrind is not installed: no instruction or load counts.\n");
        all_ok = false;
        return;
    }
    // The difference between two screen sizes leaves out start-up and exit.
    const screen small{640, 480}, large{1280, 960};
    const double pixels = static_cast<double>(large.width) * large.height - static_cast<double>(small.width) * small.height;
    std::printf("\nPer pixel, counted by valgrind (lackey), %ux%u minus %ux%u:\n\n", large.width, large.height,
                small.width, small.height);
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
    target("rastersnap loads from the mapping per pixel", loads, 0.35);
    target("rastersnap instructions per pixel", instructions, 1.5);
}

bool anonymous_kb(const program& p, const screen& s, unsigned long* kb)
{
    const std::string memory = make_memory(s);
    unlink(log_path);
    if (run(p.argv, fake_environment(s, memory, true), "/dev/null") < 0)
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
    target("growth from 640x480 to 7680x4320", static_cast<double>(b) - static_cast<double>(a), 256, " KiB");
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 31;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    std::vector<program> programs = {
        {"rastersnap", {RASTERSNAP_BINARY}},
        {"floor", {FLOOR_BINARY}},
    };
    const std::string ffmpeg = find_in_path("ffmpeg");
    if (!ffmpeg.empty())
        programs.push_back({"ffmpeg",
                            {ffmpeg, "-nostdin", "-loglevel", "error", "-f", "fbdev", "-i", "/dev/fb0", "-frames:v",
                             "1", "-f", "image2pipe", "-c:v", "ppm", "-"}});
    else
        std::printf("ffmpeg is not installed: no peer in this run.\n\n");

    time_programs(programs, runs);
    count_per_pixel(programs);
    measure_memory(programs[0]);
    unlink(memory_path);
    unlink(file_sink);
    unlink(log_path);
    std::printf("\n%s\n", all_ok ? "All targets met." : "Some targets were missed.");
    return all_ok ? 0 : 1;
}
