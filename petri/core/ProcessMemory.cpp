/*
 * Asks the operating system for the peak of this process's resident memory, and on Linux can set
 * that peak back.
 */
#include "petri/core/ProcessMemory.h"

#include <cstdio>
#include <cstring>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace petri {

std::uint64_t processPeakBytes()
{
#if defined(__linux__)
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long long kibibytes = 0;
        bool found = false;
        // The loop ends at the first VmHWM line whose number parses, or at the end of the file; in
        // the latter case getrusage below is tried instead.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::strncmp(line, "VmHWM:", 6) == 0 &&
                    std::sscanf(line + 6, "%llu", &kibibytes) == 1;
        std::fclose(status);
        if (found)
            return std::uint64_t(kibibytes) * 1024;
    }
#endif
#if defined(__unix__)
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return std::uint64_t(usage.ru_maxrss) * 1024; // kibibytes on Linux
#endif
    return 0;
}

bool restartProcessPeak()
{
#if defined(__linux__)
    // "5" resets the high-water mark of the resident set (Linux 4.0 on).
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel acts on the write itself, so its result decides the answer.
    const bool done = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return done;
#else
    return false;
#endif
}

} // namespace petri
