#include "capture_harness.h"
#include "exec_words.h"
#include "read_file.h"
#include "test_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_paths.h"

namespace {

std::string memory_pattern(uint64_t size)
{
    std::string memory(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        memory[i] = static_cast<char>(pattern_byte(i));
    return memory;
}

// The fake as the program is given it: ld.so splits LD_PRELOAD at spaces
// and colons, which the build tree's path may hold (a checkout in
// "~/My Projects"), so the program preloads a link to it in a directory
// whose path has neither. CAPTURE_TEST_FAKE_LIBRARY names another fake,
// for the test that the link holds wherever the fake is.
const char preload_link[] = "/fake_framebuffer.so";

struct scratch_dir {
    std::string path;
    scratch_dir()
    {
        char name[] = "/tmp/rastersnap-test-XXXXXX";
        path = mkdtemp(name);
        const char* fake = std::getenv("CAPTURE_TEST_FAKE_LIBRARY");
        if (symlink(fake != nullptr ? fake : FAKE_FRAMEBUFFER_LIBRARY, (path + preload_link).c_str()) != 0)
            ADD_FAILURE() << "no link to the fake framebuffer in " << path;
    }
    ~scratch_dir()
    {
        for (const char* file : {"/memory", "/out", "/err", "/log", "/tool.log", preload_link})
            unlink((path + file).c_str());
        rmdir(path.c_str());
    }
};

// Reads until end of file, or until the other side of a pseudo-terminal is
// closed.
std::string read_to_end(int fd)
{
    std::string taken;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        taken.append(buffer, static_cast<size_t>(n));
    return taken;
}

[[noreturn]] void exec_child(const capture_setup& setup, const std::string& dir, int given_out)
{
    const std::string out_path = setup.stdout_path.empty() ? dir + "/out" : setup.stdout_path;
    const int in = open("/dev/null", O_RDONLY);
    const int out = given_out >= 0            ? given_out
                    : setup.stdout_read_only ? open(out_path.c_str(), O_RDONLY)
                                             : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    closefrom(3);
    for (int fd : setup.closed)
        close(fd);
    // An ignored signal stays ignored across exec, as a shell may leave it.
    signal(SIGPIPE, setup.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    if (setup.stack_limit > 0) {
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(127);
        limit.rlim_cur = static_cast<rlim_t>(setup.stack_limit);
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(127);
    }
    if (setup.file_size_limit > 0) {
        const rlim_t bytes = static_cast<rlim_t>(setup.file_size_limit);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
        signal(SIGXFSZ, SIG_IGN);
    }

    std::vector<std::string> env = {
        "LD_PRELOAD=" + dir + preload_link,
        "FAKE_FB_GEOMETRY=" + setup.geometry,
        "FAKE_FB_LOG=" + dir + "/log",
        "FAKE_FB_FAIL=" + setup.fail,
        std::string("FAKE_FB_READ_ONLY=") + (setup.read_only_device ? "1" : "0"),
        "FAKE_FB_STDOUT_WRITES=" + setup.stdout_writes,
    };
    if (setup.memory_size > 0)
        env.push_back("FAKE_FB_MEMORY=" + dir + "/memory");
    env.insert(env.end(), setup.environment.begin(), setup.environment.end());
    std::vector<std::string> args;
    for (std::string word : setup.wrapper) {
        const size_t at = word.find("@LOG@");
        if (at != std::string::npos)
            word.replace(at, 5, dir + "/tool.log");
        args.push_back(word);
    }
    // The tests can be pointed at an emulated processor, to run the pixel
    // loop variant chosen for it; in a cross build that emulator stands in
    // for the build's own.
    const char* emulator = std::getenv("CAPTURE_TEST_EMULATOR");
    if (emulator != nullptr) {
        std::istringstream emulator_words(emulator);
        for (std::string word; emulator_words >> word;)
            args.push_back(word);
    } else {
        const char* const build_emulator[] = {RASTERSNAP_EMULATOR nullptr};
        for (const char* const* word = build_emulator; *word != nullptr; ++word)
            args.push_back(*word);
    }
    args.push_back(setup.program.empty() ? RASTERSNAP_BINARY : setup.program);
    args.insert(args.end(), setup.arguments.begin(), setup.arguments.end());

    std::vector<char*> argv = exec_words(args), envp = exec_words(env);
    // The wrapper, if any, is looked up on PATH; the binary's own path is absolute.
    environ = envp.data();
    execvp(argv[0], argv.data());
    _exit(127);
}

// Stops the program once output beyond what was read waits in the pipe, so
// that a write it is in has been partly taken, and continues it. True when
// the program ended instead, its wait status then in wait_status.
bool stop_and_continue(pid_t child, int pipe_end, int& wait_status)
{
    pollfd waiting{pipe_end, POLLIN, 0};
    if (poll(&waiting, 1, -1) != 1 || (waiting.revents & POLLIN) == 0) {
        ADD_FAILURE() << "no more output to stop the program at";
        return false;
    }
    if (kill(child, SIGSTOP) != 0 || waitpid(child, &wait_status, WUNTRACED) != child) {
        ADD_FAILURE() << "could not stop the program";
        return false;
    }
    if (!WIFSTOPPED(wait_status)) {
        ADD_FAILURE() << "the program ended instead of stopping";
        return true;
    }
    kill(child, SIGCONT);
    return false;
}

// The program running now, killed by the deadline's alarm: a read from its
// pipe or terminal, a wait for it or a poll then come back as well.
pid_t running_child = 0;
volatile sig_atomic_t deadline_passed = 0;

void on_deadline(int)
{
    deadline_passed = 1;
    if (running_child > 0)
        kill(running_child, SIGKILL);
}

struct deadline {
    struct sigaction previous {};
    bool armed = false;
    explicit deadline(pid_t child, unsigned seconds)
    {
        running_child = child;
        deadline_passed = 0;
        if (child <= 0)
            return;
        armed = true;
        struct sigaction action {};
        action.sa_handler = on_deadline;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a blocked read or wait returns.
        sigaction(SIGALRM, &action, &previous);
        alarm(seconds);
    }
    ~deadline()
    {
        if (!armed)
            return;
        alarm(0);
        sigaction(SIGALRM, &previous, nullptr);
    }
};

// Waits for the program, through the deadline's interruptions.
bool wait_for(pid_t child, int& wait_status)
{
    for (;;) {
        const pid_t done = waitpid(child, &wait_status, 0);
        if (done == child)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool runs_under_emulator()
{
    const char* const build_emulator[] = {RASTERSNAP_EMULATOR nullptr};
    return std::getenv("CAPTURE_TEST_EMULATOR") != nullptr || build_emulator[0] != nullptr;
}

capture_result run_capture(const capture_setup& setup)
{
    scratch_dir dir;
    const std::string memory = memory_pattern(setup.memory_size);
    if (setup.memory_size > 0) {
        std::ofstream(dir.path + "/memory", std::ios::binary) << memory;
    }
    if (setup.stdout_read_only) {
        std::ofstream(dir.path + "/out");
    }

    int pipe_ends[2] = {-1, -1};
    if (setup.pipe_reader_bytes >= 0) {
        if (pipe(pipe_ends) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        // What Linux gives a pipe on 4 KiB pages, also where pages are
        // larger, so that the 300 x 300 and 512 x 512 images overfill it everywhere.
        fcntl(pipe_ends[1], F_SETPIPE_SZ, 65536);
    }
    int terminal = -1, terminal_side = -1;
    if (setup.stdout_terminal && openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    capture_result result;
    int wait_status = 0;
    bool reaped = false;
    const pid_t child = fork();
    if (child == 0)
        exec_child(setup, dir.path, setup.stdout_terminal ? terminal_side : pipe_ends[1]);
    const deadline limit(child, setup.time_limit_seconds);
    if (setup.stdout_terminal) {
        close(terminal_side);
        result.out = read_to_end(terminal);
        close(terminal);
    }
    if (setup.pipe_reader_bytes >= 0) {
        close(pipe_ends[1]);
        std::string taken(static_cast<size_t>(setup.pipe_reader_bytes), '\0');
        size_t got = 0;
        size_t stops = 0;
        while (got < taken.size()) {
            if (child > 0 && !reaped && stops < setup.pipe_stops.size() && got == setup.pipe_stops[stops]) {
                reaped = stop_and_continue(child, pipe_ends[0], wait_status);
                ++stops;
                continue;
            }
            size_t want = taken.size() - got;
            if (stops < setup.pipe_stops.size() && setup.pipe_stops[stops] - got < want)
                want = static_cast<size_t>(setup.pipe_stops[stops] - got);
            const ssize_t n = read(pipe_ends[0], taken.data() + got, want);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        result.out = taken.substr(0, got);
        close(pipe_ends[0]);
    }
    if (child < 0 || (!reaped && !wait_for(child, wait_status))) {
        ADD_FAILURE() << "could not run " << RASTERSNAP_BINARY;
        return result;
    }
    if (deadline_passed) {
        ADD_FAILURE() << RASTERSNAP_BINARY << " was still running after " << setup.time_limit_seconds
                      << " s, and was killed";
    }
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        result.signal = WTERMSIG(wait_status);

    if (setup.stdout_path.empty() && setup.pipe_reader_bytes < 0 && !setup.stdout_terminal)
        result.out = read_file(dir.path + "/out");
    result.tool_log = read_file(dir.path + "/tool.log");
    result.err = read_file(dir.path + "/err");
    std::istringstream log(read_file(dir.path + "/log"));
    for (std::string line; std::getline(log, line);)
        result.log.push_back(line);
    result.memory_unchanged = setup.memory_size == 0 || read_file(dir.path + "/memory") == memory;
    return result;
}
