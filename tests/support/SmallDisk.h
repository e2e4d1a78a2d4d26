#pragma once
// A tmpfs of 64 KiB mounted for the length of one test (root only), to see
// what a save does on a full disk.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testing_support {

class SmallDisk
{
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                            "size=64k,mode=0777") == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Writes a filler file until the file system refuses more.
    bool fill()
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        QFile probe(m_folder + QStringLiteral("/probe"));
        const bool full = !probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
                          probe.write(block) != block.size();
        probe.close();
        probe.remove();
        return full;
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testing_support
