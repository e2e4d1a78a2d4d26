#include "platform/Files.h"

#include "platform/core/Error.h"
#include "platform/core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

bool writeAllAt(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

bool readAllAt(int fd, std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Room for size bytes in the file, taken before anything in it changes. Where
// the file system cannot reserve, its free space has to show the room.
bool reserve(int fd, const struct stat& info, std::size_t size)
{
    if (size == 0)
        return true;
    if (::fallocate(fd, 0, 0, off_t(size)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    struct statvfs space
    {};
    if (::fstatvfs(fd, &space) != 0)
        return false;
    const unsigned long long held = static_cast<unsigned long long>(info.st_blocks) * 512;
    const unsigned long long free =
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    // One block to spare for the file system's own bookkeeping.
    return size <= held || size - held + space.f_frsize <= free;
}

// The file rewritten in place, for a folder that takes no new file.
bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool readable = fd >= 0;
    if (!readable)
        fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const Descriptor file(fd);
    struct stat info
    {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = static_cast<std::size_t>(bytes.size());
    // The old bytes are kept to be put back; a file the user may write but
    // not read is rewritten only once the room for it is reserved.
    std::string old(std::size_t(info.st_size), '\0');
    if (readable && !readAllAt(file.get(), old))
        return false;
    if (!reserve(file.get(), info, size)) {
        (void)::ftruncate(file.get(), info.st_size); // a partial reservation
        return false;
    }
    if (writeAllAt(file.get(), bytes.constData(), size) &&
        ::ftruncate(file.get(), off_t(size)) == 0 && ::fsync(file.get()) == 0)
        return true;
    if (readable && writeAllAt(file.get(), old.data(), old.size()))
        (void)::ftruncate(file.get(), info.st_size);
    return false;
}

} // namespace

std::string shownFileName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).toStdString();
}

QByteArray readUserFile(const QString& fileName, std::size_t limit)
{
    const FileBytes file = readRegularFile(QFile::encodeName(fileName).toStdString(), limit);
    switch (file.fault) {
    case FileFault::CannotOpen:
        throw Error("Cannot open file " + shownFileName(fileName));
    case FileFault::NotRegular:
        throw Error(notRegularText(shownFileName(fileName), file.kind));
    case FileFault::None:
        break;
    }
    return QByteArray(file.bytes.data(), qsizetype(file.bytes.size()));
}

OpenedFile openUserFile(const QString& fileName)
{
    OpenedFile file = openRegularFile(QFile::encodeName(fileName).toStdString());
    switch (file.fault) {
    case FileFault::CannotOpen:
        throw Error("Cannot open file " + shownFileName(fileName));
    case FileFault::NotRegular:
        throw Error(notRegularText(shownFileName(fileName), file.kind));
    case FileFault::None:
        break;
    }
    return file;
}

void cannotCreate(const QString& fileName)
{
    throw Error("Cannot create file " + shownFileName(fileName));
}

void saveFile(const QString& fileName, const QByteArray& bytes)
{
    const QFileInfo info(fileName);
    // Only a regular file is replaced: opening a named pipe to write would
    // wait for a reader.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        cannotCreate(fileName);
    // The folder that counts is the one of the file a link leads to.
    if (info.exists() &&
        !QFileInfo(QFileInfo(info.canonicalFilePath()).absolutePath()).isWritable()) {
        if (!rewriteInPlace(info.canonicalFilePath(), bytes))
            cannotCreate(fileName);
        return;
    }
    QSaveFile file(fileName);
    // flush() first: a write that failed in the buffer (a full disk) would
    // otherwise still let commit() replace the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit())
        cannotCreate(fileName);
}

} // namespace platform
