#pragma once
// Looking for passwords in clear: in bytes, in every file of a folder, and in
// what the process writes to stdout and stderr (children started meanwhile
// write there too).

#include "base/AnsiCodec.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zelmora::test {

// UTF-8, windows-1251 and UTF-16 in both byte orders.
inline QList<QByteArray> clearFormsOf(const QString& password)
{
    QByteArray le(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    QByteArray be = le;
    for (qsizetype i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    return {password.toUtf8(), ansi::encode(password), le, be};
}

// The first of passwords found in bytes, or an empty text.
inline QString leakIn(const QByteArray& bytes, const QStringList& passwords)
{
    for (const QString& p : passwords)
        for (const QByteArray& form : clearFormsOf(p))
            if (bytes.contains(form))
                return p;
    return {};
}

// Every file under folder (modified since `since`, when given) that holds one
// of the passwords; searched counts the files read.
inline QStringList filesWithLeaks(const QString& folder, const QStringList& passwords, int& searched,
                                  const QDateTime& since = {})
{
    QStringList hits;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (since.isValid() && QFileInfo(path).lastModified() < since)
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++searched;
        if (!leakIn(f.readAll(), passwords).isEmpty())
            hits << path;
    }
    return hits;
}

// Sends fd 1 and 2 to a file while alive, and shows the file when it ends.
class CaptureOutput {
public:
    explicit CaptureOutput(const QString& path) : m_path(path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_saved[0] = ::dup(1);
        m_saved[1] = ::dup(2);
        ::dup2(m_fd, 1);
        ::dup2(m_fd, 2);
    }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;
    ~CaptureOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_saved[0], 1);
        ::dup2(m_saved[1], 2);
        ::close(m_saved[0]);
        ::close(m_saved[1]);
        ::close(m_fd);
        // Shown afterwards, so a failure reported meanwhile is not lost.
        QFile captured(m_path);
        if (captured.open(QIODevice::ReadOnly)) {
            const QByteArray text = captured.readAll();
            std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
            std::fflush(stdout);
        }
    }

private:
    QString m_path;
    int m_fd = -1;
    int m_saved[2] = {-1, -1};
};

} // namespace zelmora::test
