// korvala-batch: only the wiring; everything else is in korvala_batch_core.

#include "batch/core/Batch.h"

#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A standard stream the caller closed is held by /dev/null, read-only, so
    // that no file this program opens takes its number and writes to it fail.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
    }
    std::ios::sync_with_stdio(false);
    batch::Io io{std::cout, std::cerr};
    const int code = batch::runBatch(std::vector<std::string>(argv + 1, argv + argc), io);
    return batch::finishOutput(code, io);
}
