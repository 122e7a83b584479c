// What the musl static binaries cost: the size of each against its target,
// and the time of a whole run of this processor's against the default build
// (linked dynamically to glibc) and the glibc static one, in interleaved
// rounds, each figure a ratio to the default build measured in the same run.
//
// A run is timed from posix_spawn to the parent's return from waitpid:
// exec, loading (the default build's dynamic loader maps and relocates libc),
// the C library's start-up, the tool's first step and its exit. Both paths
// timed need no framebuffer, since the fake device cannot be preloaded into
// a static binary: standard output on a pseudo-terminal, refused with
// status 7 before the device is looked at, and, where this machine has no
// /dev/fb0, the failed open of status 1.
//
// Usage: startup_benchmark [--musl MACHINE=PATH]... [runs per program]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "report.h"

namespace {

struct musl_binary {
    std::string processor;
    std::string path;
};

// The largest a binary may be, by machine name: cmake/processors.table's
// max_bytes, which the build passes as "MACHINE=BYTES ..."; -1 for a
// machine the table does not have.
double size_limit(const std::string& machine)
{
    const std::string limits = " " RASTERSNAP_SIZE_LIMITS;
    const size_t at = limits.find(" " + machine + "=");
    if (at == std::string::npos)
        return -1;
    return std::atof(limits.c_str() + at + machine.size() + 2);
}

// Where the run's standard output goes and what status it must end in.
struct path_timed {
    const char* name;
    int stdout_fd;
    int status;
};

// Runs path with standard output on out; returns wall seconds, or -1 when it
// did not end in the expected status. posix_spawn starts it as a shell's
// vfork would, without copying this process's page tables: the cost of
// making the process is the caller's and the same for every build.
double run(const std::string& path, int out, int expected_status)
{
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char environment[] = "PATH=/usr/bin:/bin";
    char* envp[] = {environment, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, envp);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != expected_status)
        return -1;
    return seconds(start, end);
}

std::mt19937 shuffler(2026);

// Times the programs (the default build first, the baseline) in rounds
// where each runs once, in a fresh random order; prints each one's median
// time and its median per-round ratio to the baseline, and returns the
// ratio of each (0 for the baseline, -1 when a run failed).
std::vector<double> time_rounds(const std::vector<std::pair<std::string, std::string>>& programs,
                                const path_timed& how, int rounds)
{
    std::vector<std::vector<double>> times(programs.size());
    for (const auto& p : programs)
        for (int i = 0; i < 5; ++i)
            run(p.second, how.stdout_fd, how.status);  // the page cache and the loader's files warm
    std::vector<size_t> order(programs.size());
    bool failed = false;
    for (int i = 0; i < rounds && !failed; ++i) {
        for (size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::shuffle(order.begin(), order.end(), shuffler);
        std::vector<double> round(programs.size());
        for (const size_t j : order) {
            round[j] = run(programs[j].second, how.stdout_fd, how.status);
            failed = failed || round[j] < 0;
        }
        for (size_t j = 0; j < programs.size(); ++j)
            times[j].push_back(round[j]);
    }
    std::vector<double> result(programs.size(), -1);
    if (failed) {
        std::printf("  %s: a run did not end in status %d\n", how.name, how.status);
        all_ok = false;
        return result;
    }
    for (size_t j = 0; j < programs.size(); ++j) {
        // Each round's ratio is between runs moments apart, so that the
        // load of others on the machine, which drifts over seconds, cancels.
        std::vector<double> ratios;
        for (int i = 0; i < rounds; ++i)
            ratios.push_back(times[j][i] / times[0][i]);
        const double median = quantile(times[j], 0.5);
        const double ratio = quantile(ratios, 0.5);
        std::printf("  %-22s %-16s %10.1f %6.1f%% %9.3f %6.1f%%\n", how.name, programs[j].first.c_str(), median * 1e6,
                    100 * (quantile(times[j], 0.75) - quantile(times[j], 0.25)) / median, ratio,
                    100 * (quantile(ratios, 0.75) - quantile(ratios, 0.25)) / ratio);
        result[j] = j == 0 ? 0 : ratio;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 51;
    std::vector<musl_binary> musl;
    for (int i = 1; i < argc; ++i) {
        const char* equals = i + 1 < argc ? std::strchr(argv[i + 1], '=') : nullptr;
        if (std::strcmp(argv[i], "--musl") == 0 && equals != nullptr) {
            musl.push_back({std::string(static_cast<const char*>(argv[i + 1]), equals), equals + 1});
            ++i;
        } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
            runs = std::max(1, std::atoi(argv[i]));
        } else {
            std::fprintf(stderr, "usage: %s [--musl MACHINE=PATH]... [runs per program]\n", argv[0]);
            return 2;
        }
    }
    utsname machine{};
    uname(&machine);

    std::printf("Size of each musl static binary:\n\n");
    std::string native;
    for (const musl_binary& m : musl) {
        struct stat st{};
        if (stat(m.path.c_str(), &st) != 0) {
            std::printf("  %s: no binary at %s\n", m.processor.c_str(), m.path.c_str());
            all_ok = false;
            continue;
        }
        const double limit = size_limit(m.processor);
        if (limit < 0) {
            std::printf("  %s: no such machine in the processor table\n", m.processor.c_str());
            all_ok = false;
            continue;
        }
        target("musl static binary, " + m.processor + " (" + std::to_string(st.st_size) + " bytes)",
               static_cast<double>(st.st_size) / 1024, limit / 1024, false, " KiB");
        if (m.processor == machine.machine)
            native = m.path;
    }
    if (musl.empty())
        std::printf("  no musl binary given\n");

    std::printf("\nA whole run, posix_spawn to waitpid, against the default build (%s), median of %d\n"
                "interleaved rounds; x default: the median of each round's ratio. Spread: (q3 - q1) / median.\n\n",
                RASTERSNAP_BINARY, runs * 20);
    if (native.empty()) {
        // Not measured is not missed: tools/benchmark says whose musl it left out.
        std::printf("  no musl binary for this machine's processor (%s): its run cost is not measured\n",
                    machine.machine);
    } else {
        std::printf("  %-22s %-16s %10s %7s %9s %7s\n", "path", "build", "median us", "spread", "x default", "spread");
        const std::vector<std::pair<std::string, std::string>> programs = {
            {"default (glibc)", RASTERSNAP_BINARY},
            {"glibc static", RASTERSNAP_STATIC_BINARY},
            {"musl static", native},
        };
        std::vector<path_timed> paths;
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        int terminal_side = -1;
        if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0)
            terminal_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        if (terminal_side >= 0)
            paths.push_back({"stdout a terminal (7)", terminal_side, 7});
        else
            std::printf("  no pseudo-terminal: the status 7 path left out\n");
        const int null_out = open("/dev/null", O_WRONLY);
        if (access("/dev/fb0", F_OK) != 0)
            paths.push_back({"no /dev/fb0 (1)", null_out, 1});
        else
            std::printf("  this machine has a /dev/fb0: the status 1 path left out\n");
        std::vector<std::pair<std::string, double>> ratios;
        for (const path_timed& how : paths)
            ratios.emplace_back(how.name, time_rounds(programs, how, runs * 20).back());
        std::printf("\nTargets:\n");
        for (const auto& r : ratios) {
            if (r.second < 0)
                continue;  // already reported, and all_ok is false
            if (std::strcmp(machine.machine, "x86_64") == 0)
                target(std::string("musl static / default, whole run, ") + r.first, r.second, 0.5);
            else
                std::printf("  musl static / default, whole run, %s: %.3f (the target is set on x86-64)\n",
                            r.first.c_str(), r.second);
        }
        if (paths.empty())
            all_ok = false;
    }
    std::printf("\n%s\n", all_ok ? "All targets met." : "Some targets were missed.");
    return all_ok ? 0 : 1;
}
