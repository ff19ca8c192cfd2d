#include "audit/AuditChain.h"

#include "audit/AuditEntry.h"
#include "records/SafeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace zelmora::AuditChain {
namespace {

const QRegularExpression& rotatedPattern()
{
    static const QRegularExpression re(QStringLiteral("^audit-(\\d{8}-\\d{6})(?:-(\\d+))?\\.log$"));
    return re;
}

// Reads a file in pieces, handing on each line (and whether it ended).
class LineReader {
public:
    explicit LineReader(QString path) : m_path(std::move(path)) {}
    // False at the end; ended is false for a last line without its line end.
    bool next(QByteArray& line, bool& ended)
    {
        for (;;) {
            const qsizetype lf = m_buffer.indexOf('\n', m_pos);
            if (lf >= 0) {
                line = m_buffer.mid(m_pos, lf - m_pos);
                m_pos = lf + 1;
                ended = true;
                return true;
            }
            if (m_atEnd) {
                if (m_pos >= m_buffer.size())
                    return false;
                line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                ended = false;
                return true;
            }
            m_buffer = m_buffer.mid(m_pos);
            m_pos = 0;
            qint64 size = 0;
            const QByteArray more = SafeFile::readAt(m_path, m_offset, kChunk, kNoLimit, &size);
            m_offset += more.size();
            m_buffer += more;
            if (more.isEmpty() || m_offset >= size)
                m_atEnd = true;
        }
    }

private:
    static constexpr qint64 kChunk = 1 << 20;
    static constexpr qint64 kNoLimit = qint64{1} << 50;
    QString m_path;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_offset = 0;
    bool m_atEnd = false;
};

} // namespace

QByteArray zeroHash() { return QByteArray(64, '0'); }

QByteArray lineHash(const QByteArray& lineWithoutEnd)
{
    return QCryptographicHash::hash(lineWithoutEnd, QCryptographicHash::Sha256).toHex();
}

QString rotatedName(const QDateTime& utc, int n)
{
    const QString stamp = utc.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return n > 1 ? QStringLiteral("audit-%1-%2.log").arg(stamp).arg(n) : QStringLiteral("audit-%1.log").arg(stamp);
}

bool isRotatedName(const QString& name) { return rotatedPattern().match(name).hasMatch(); }

QStringList files(const QString& folder)
{
    const QStringList all = SafeFile::listFiles(folder, QStringLiteral(".log"));
    struct Rotated {
        QString stamp;
        int n;
        QString name;
    };
    QList<Rotated> rotated;
    bool current = false;
    for (const QString& name : all) {
        if (name == QLatin1String(FileName)) {
            current = true;
            continue;
        }
        const auto m = rotatedPattern().match(name);
        if (m.hasMatch())
            rotated.append({m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt(), name});
    }
    std::sort(rotated.begin(), rotated.end(),
              [](const Rotated& a, const Rotated& b) { return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n; });
    QStringList names;
    for (const Rotated& r : rotated)
        names.append(r.name);
    if (current)
        names.append(QLatin1String(FileName));
    return names;
}

QByteArray lastLine(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    if (end > 0 && bytes[end - 1] == '\n')
        --end;
    const qsizetype lf = bytes.lastIndexOf('\n', end - 1);
    const qsizetype begin = end == 0 ? 0 : lf + 1;
    return bytes.mid(begin, end - begin);
}

void forEachLine(const QString& folder, const LineVisit& visit)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : files(folder)) {
        LineReader reader(base + name);
        QByteArray line;
        bool ended = true;
        qint64 number = 0;
        while (reader.next(line, ended)) {
            if (!visit(name, ++number, line, ended))
                return;
        }
    }
}

Verdict verify(const QString& folder)
{
    Verdict verdict;
    QByteArray expected = zeroHash();
    QString previousFile;
    QString currentFile;
    forEachLine(folder, [&](const QString& name, qint64 number, const QByteArray& line, bool ended) {
        if (name != currentFile) {
            previousFile = currentFile;
            currentFile = name;
            ++verdict.fileCount;
        }
        ++verdict.lines;
        auto bad = [&](const QString& problem) {
            verdict.ok = false;
            verdict.file = name;
            verdict.line = number;
            verdict.problem = problem;
            return false;
        };
        QString error;
        const auto entry = AuditEntry::fromJsonLine(line, &error);
        if (!entry)
            return bad(ended ? QStringLiteral("not an entry: %1").arg(error)
                             : QStringLiteral("cut off (no line end): %1").arg(error));
        if (entry->prev.toLatin1() != expected) {
            if (number == 1 && previousFile.isEmpty())
                return bad(QStringLiteral("the first entry does not begin the chain (an earlier file is missing)"));
            if (number == 1)
                return bad(QStringLiteral("does not follow the last line of %1").arg(previousFile));
            return bad(QStringLiteral("does not follow line %1 (a line before it was changed, inserted or removed)")
                           .arg(number - 1));
        }
        if (!ended)
            return bad(QStringLiteral("cut off (no line end)"));
        expected = lineHash(line);
        return true;
    });
    return verdict;
}

} // namespace zelmora::AuditChain
