#pragma once
// The reference the list's writes are measured against: a plain copy with
// the same durability (read, write beside, flush to disk).

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace zelmora::bench {

inline void plainCopy(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = in.readAll();
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, static_cast<size_t>(data.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::fsync(fd);
    ::close(fd);
}

} // namespace zelmora::bench
