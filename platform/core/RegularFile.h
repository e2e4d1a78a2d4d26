#pragma once
// Reading a whole file the user named: only a regular file is read. The file
// is opened without blocking and its kind checked on the open descriptor, so
// a named pipe, a device or a socket is refused at once instead of waiting
// for a writer that never comes (and cannot be swapped in after the check).

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

enum class FileFault
{
    None,
    CannotOpen, // missing, no access, a folder, or a read that failed
    NotRegular, // a named pipe, a device or a socket
};

struct FileBytes
{
    FileFault fault = FileFault::None;
    std::string bytes;
    std::string kind; // for NotRegular: what the file is, in Russian ("именованный канал (FIFO)")
    bool ok() const { return fault == FileFault::None; }
};

// At most limit + 1 bytes, so a caller can tell that the file is larger than
// limit. path is in the file system's own encoding.
FileBytes readRegularFile(const std::string& path, std::size_t limit);

struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct OpenedFile
{
    FileFault fault = FileFault::None;
    std::unique_ptr<std::FILE, FileClose> file; // for reading, as the caller goes
    std::string kind;                           // as for FileBytes
    bool ok() const { return fault == FileFault::None; }
};

// The same checks without reading: for files too large to hold whole.
OpenedFile openRegularFile(const std::string& path);

// An open file descriptor, closed when it goes out of scope unless released.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release();

private:
    int m_fd;
};

// "Открываются только обычные файлы, а NAME — именованный канал (FIFO)".
std::string notRegularText(const std::string& shownName, const std::string& kind);

} // namespace platform
