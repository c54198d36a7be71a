#pragma once

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A folder on a file system of its own, small enough to fill: a tmpfs where the test may mount
// one (the superuser may), else the folder as it is, where fill() limits the size of every file
// written from then on instead (FileSizeLimit). Either way a write that does not fit fails.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallDisk()
    {
        empty();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // The error a write meets from now on.
    int fullError() const { return m_mounted ? ENOSPC : EFBIG; }

    // Fills the disk to its last byte; without a tmpfs, no file may grow beyond a few bytes.
    void fill()
    {
        if (!m_mounted) {
            m_limit = std::make_unique<FileSizeLimit>(16);
            return;
        }
        const std::string filler = QFile::encodeName(fillerPath()).toStdString();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        for (std::size_t chunk = block.size(); fd >= 0 && chunk > 0;) {
            if (::write(fd, block.data(), chunk) < 0)
                chunk /= 2;
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Room again.
    void empty()
    {
        m_limit.reset();
        if (m_mounted)
            QFile::remove(fillerPath());
    }
    // The files in the folder, the filler left out.
    QStringList entries() const
    {
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    bool m_mounted = false;
    std::unique_ptr<FileSizeLimit> m_limit;
};
