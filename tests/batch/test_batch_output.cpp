// The real korvala-batch writing to an output that takes nothing: a closed
// descriptor, a full device, a pipe whose reader is gone (SIGPIPE ignored, as
// some shells and CI runners leave it). Each run must end with code 1 and say
// why; the same run into a working pipe ends with 0.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Finished
{
    int code = -1; // -1: killed by a signal
    std::string err;
};

std::string readAll(int fd)
{
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, std::size_t(got));
    return bytes;
}

// Starts the program with `prepare` run in the child just before exec, to
// set up its standard output; standard error comes back.
Finished runBatch(const std::vector<std::string>& args, const std::function<void()>& prepare)
{
    int err[2];
    if (::pipe(err) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        prepare();
        std::vector<char*> argv{const_cast<char*>(KORVALA_BATCH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(KORVALA_BATCH, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    Finished finished;
    finished.err = readAll(err[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

const std::vector<std::string> SampleRun{"run", KORVALA_EXAMPLES_DIR "/sample.dbr"};
const std::string Said = "korvala-batch: не удалось записать результат в стандартный вывод";

TEST(BatchOutput, ClosedOutputGivesOne)
{
    const Finished f = runBatch(SampleRun, [] { ::close(STDOUT_FILENO); });
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.err.rfind(Said, 0), 0u) << f.err;
}

TEST(BatchOutput, FullDeviceGivesOne)
{
    const Finished f = runBatch(SampleRun, [] {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
    });
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.err.rfind(Said, 0), 0u) << f.err;
}

TEST(BatchOutput, PipeWithoutReaderGivesOne)
{
    const Finished f = runBatch(SampleRun, [] {
        std::signal(SIGPIPE, SIG_IGN); // stays ignored across exec
        int out[2];
        if (::pipe(out) == 0) {
            ::close(out[0]);
            ::dup2(out[1], STDOUT_FILENO);
        }
    });
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.err.rfind(Said, 0), 0u) << f.err;
}

// The help and a usage error keep their own codes.
TEST(BatchOutput, WorkingOutputKeepsItsCode)
{
    const auto toNull = [] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
    };
    EXPECT_EQ(runBatch(SampleRun, toNull).code, 0);
    EXPECT_EQ(runBatch({"run", "--sweeps", "x"}, toNull).code, 2);
    const Finished usage = runBatch({"run", "--sweeps", "x"}, [] { ::close(STDOUT_FILENO); });
    EXPECT_EQ(usage.code, 2);
}

} // namespace
