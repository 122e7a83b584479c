#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_image.h"

// Runs the shipped rastersnap against the preloaded fake /dev/fb0 and
// collects everything it did.

// Cases name only the fields they change, with designated initializers;
// every field has an initializer of its own, so that g++ and clang++
// (-Wmissing-field-initializers, -Wmissing-designated-field-initializers)
// take the rest as meant.
struct capture_setup {
    // FAKE_FB_GEOMETRY: "xres=5 yres=3 xres_virtual=8 ..." (see the fake).
    std::string geometry = "xres=5 yres=3";
    // Bytes of device memory, filled with pattern_byte; 0 means no device.
    uint64_t memory_size = 4096;
    // The step the fake refuses: open, fixed, variable, pan or map.
    std::string fail = "";
    bool read_only_device = false;
    // Standard streams (0, 1, 2) closed before the program starts.
    std::vector<int> closed = {};
    // Where standard output goes instead of a fresh file: "/dev/full", or a
    // file opened read-only when stdout_read_only is set.
    std::string stdout_path = "";
    bool stdout_read_only = false;
    std::vector<std::string> arguments = {};
    // When 0 or more, standard output is a pipe whose reader takes this many
    // bytes and then closes its end.
    int pipe_reader_bytes = -1;
    // Points in the output (bytes read so far) where that reader stops the
    // program with SIGSTOP, once more output waits in the pipe, and then
    // continues it with SIGCONT before reading on. A write the kernel has
    // taken part of comes back short when the writer is stopped.
    std::vector<uint64_t> pipe_stops = {};
    bool sigpipe_ignored = false;
    // The program run in place of the shipped binary, for the fake's own
    // tests; empty for rastersnap.
    std::string program = "";
    // More of the program's environment ("FAKE_FB_ID=EFI VGA"), set as the
    // fake's own variables are: a wrapper such as env would have the fake
    // preloaded into it too, which a sanitized fake cannot be.
    std::vector<std::string> environment = {};
    // A command the binary runs under, such as valgrind; "@LOG@" within a
    // word is replaced by a file whose content comes back as tool_log.
    std::vector<std::string> wrapper = {};
    // When not 0, the largest file the program may write (RLIMIT_FSIZE, as
    // ulimit -f sets it), with SIGXFSZ ignored: a write that crosses it comes
    // back short, and the next one fails.
    uint64_t file_size_limit = 0;
    // Standard output is a fresh pseudo-terminal; what reaches it comes
    // back as out.
    bool stdout_terminal = false;
    // FAKE_FB_STDOUT_WRITES: how the program's writes to standard output
    // come back, one step per write ("short:100 eintr zero pass", a step
    // ending in * for every write from there on; see the fake).
    std::string stdout_writes = "";
    // When not 0, the program's stack limit (RLIMIT_STACK, as ulimit -s
    // sets it), in bytes.
    uint64_t stack_limit = 0;
    // The seconds the program may run before it is killed and the run
    // fails: a fault that spins or blocks for ever fails its own case, at
    // once, rather than the whole suite at ctest's limit. Ample for the
    // largest case under valgrind or qemu.
    unsigned time_limit_seconds = 30;
};

struct capture_result {
    int status = -1;   // exit status, or -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
    std::vector<std::string> log;  // the fake's record of device requests
    bool memory_unchanged = false;
    std::string tool_log;
};

capture_result run_capture(const capture_setup& setup);

// True when the binary runs under a processor emulator (qemu-user), which
// gives it a stack of its own making.
bool runs_under_emulator();
