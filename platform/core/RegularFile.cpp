/*
 * Opens a named file without waiting, judges its kind by fstat on the open descriptor, and then
 * either reads it into memory or hands it over as a stdio stream. A failed open, check or read is
 * reported in the result's fault field. Descriptor closes the file on every early return; in
 * openRegularFile the ownership moves to the stream as the last step.
 */
#include "platform/core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "именованный канал (FIFO)";
    if (S_ISCHR(mode))
        return "символьное устройство";
    if (S_ISBLK(mode))
        return "блочное устройство";
    if (S_ISSOCK(mode))
        return "сокет";
    // Folders do not get here, since both callers turn them away first.
    return "не обычный файл";
}

} // namespace

FileBytes readRegularFile(const std::string& path, std::size_t limit)
{
    FileBytes result;
    // O_NONBLOCK lets the open of a pipe without a writer return at once, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info
    {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        result.fault = FileFault::CannotOpen;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.fault = FileFault::NotRegular;
        result.kind = kindOf(info.st_mode);
        return result;
    }
    // Room for what the file holds now and one byte to see it end; more only
    // should it grow while it is read, never past one byte over the limit.
    const std::size_t most = std::max(limit, limit + 1);
    const auto size = std::uint64_t(std::max<off_t>(info.st_size, 0));
    // With a limit of 1000, a file of 100 bytes gets room for 101 and one of 5000 gets 1001. The
    // spare byte lets a further read report the end without growing the buffer.
    result.bytes.resize(std::size_t(std::min<std::uint64_t>(size, limit)) + 1);
    std::size_t filled = 0;
    // Stops at the end of the file or at most bytes, which is limit + 1, or limit itself where
    // adding one would wrap to 0.
    while (filled < most) {
        // A full buffer must grow before the read, because a read of zero bytes returns 0 and
        // would pass for the end. A file that reports size 0 but has content goes from 1 byte to
        // 4096, then 8192.
        if (filled == result.bytes.size())
            result.bytes.resize(std::min(most, std::max<std::size_t>(filled * 2, 4096)));
        const ssize_t got =
            ::read(file.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        // A signal interrupted the read before it got anything; it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // A read that fails is no file at all: nothing half-read is used.
            result = FileBytes{};
            result.fault = FileFault::CannotOpen;
            return result;
        }
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    // Cuts off the room that was not filled.
    result.bytes.resize(filled);
    return result;
}

OpenedFile openRegularFile(const std::string& path)
{
    OpenedFile result;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info
    {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        result.fault = FileFault::CannotOpen;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.fault = FileFault::NotRegular;
        result.kind = kindOf(info.st_mode);
        return result;
    }
    // A regular file: reads block as usual from here on.
    const int flags = ::fcntl(file.get(), F_GETFL);
    // Only O_NONBLOCK is cleared; the other status flags are kept.
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        result.fault = FileFault::CannotOpen;
        return result;
    }
    result.file.reset(::fdopen(file.get(), "rb"));
    if (!result.file) {
        result.fault = FileFault::CannotOpen;
        return result;
    }
    // fdopen takes over the descriptor only when it succeeds. Releasing it earlier would leak it
    // on failure, and not releasing it would close it twice.
    file.release();
    return result;
}

std::string notRegularText(const std::string& shownName, const std::string& kind)
{
    return "Открываются только обычные файлы, а " + shownName + " — " + kind;
}

Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace platform
