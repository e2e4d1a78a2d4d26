#include "petri/core/ProcessMemory.h"

#include <cstdio>
#include <cstring>

#if defined(__unix__)
#include <sys/resource.h>
#endif

namespace petri {

std::uint64_t processPeakBytes()
{
#if defined(__linux__)
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long long kibibytes = 0;
        bool found = false;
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

} // namespace petri
