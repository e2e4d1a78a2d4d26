// Start-up benchmark: the time from starting a process to the first paint of
// its main window, and its peak resident memory (VmHWM), for the program and
// for a bare Qt window built alongside it. The two are started in turn, many
// times, from the driver's own clock: the probes print the CLOCK_MONOTONIC
// time of their first paint, and wait for "quit" so that their memory can be
// read from /proc while they still run. Run it where the windows can be shown
// (Xvfb). Prints "metric <tab> value <tab> unit" lines.
//
//   bench_startup [runs]      (30 by default)

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample
{
    double firstPaintMs = 0;
    double peakMiB = 0;
};

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// VmHWM of a running process, in KiB.
std::optional<long> peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return std::nullopt;
}

// One line from fd within timeoutMs, or nothing.
std::optional<std::string> readLine(int fd, int timeoutMs)
{
    std::string line;
    const long long until = monotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
        const long long left = (until - monotonicNs()) / 1000000LL;
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

std::optional<Sample> measure(const char* program)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const long long started = monotonicNs();
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program, std::strerror(spawned));
        return std::nullopt;
    }

    std::optional<Sample> sample;
    const std::optional<std::string> line = readLine(fromChild[0], 30000);
    if (line && line->rfind("painted ", 0) == 0) {
        const long long painted = std::strtoll(line->c_str() + 8, nullptr, 10);
        // Let the work that follows the first frame finish before reading the peak.
        ::usleep(300000);
        if (const std::optional<long> kib = peakKiB(pid))
            sample = Sample{double(painted - started) / 1e6, double(*kib) / 1024.0};
    } else {
        std::fprintf(stderr, "%s did not report its first paint\n", program);
    }

    const char quit[] = "quit\n";
    [[maybe_unused]] const ssize_t written = ::write(toChild[1], quit, sizeof quit - 1);
    ::close(toChild[1]);
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(fromChild[0]);
    return sample;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double lowest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const char* programs[2] = {KORVALA_PROBE, BARE_PROBE};
    std::vector<double> paint[2];
    std::vector<double> memory[2];

    // One start of each first, unmeasured, so that both find the same warm caches.
    for (const char* program : programs)
        measure(program);
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const int which = (run + k) % 2; // alternate which goes first
            if (const std::optional<Sample> s = measure(programs[which])) {
                paint[which].push_back(s->firstPaintMs);
                memory[which].push_back(s->peakMiB);
            }
        }
    }
    if (paint[0].empty() || paint[1].empty()) {
        std::fprintf(stderr, "no measurement: is there a display?\n");
        return 1;
    }

    const double korvalaPaint = median(paint[0]);
    const double barePaint = median(paint[1]);
    const double korvalaMiB = median(memory[0]);
    const double bareMiB = median(memory[1]);
    std::printf("metric\tvalue\tunit\n");
    std::printf("startup_runs\t%zu\truns each\n", paint[0].size());
    std::printf("korvala_first_paint\t%.1f\tms (median; fastest %.1f)\n", korvalaPaint,
                lowest(paint[0]));
    std::printf("bare_first_paint\t%.1f\tms (median; fastest %.1f)\n", barePaint, lowest(paint[1]));
    std::printf("first_paint_ratio\t%.2f\tratio (target <= 2)\n", korvalaPaint / barePaint);
    std::printf("korvala_peak_rss\t%.1f\tMiB (median; target <= 40)\n", korvalaMiB);
    std::printf("bare_peak_rss\t%.1f\tMiB (median)\n", bareMiB);
    std::printf("peak_rss_ratio\t%.2f\tratio\n", korvalaMiB / bareMiB);
    return 0;
}
