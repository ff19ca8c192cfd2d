#include "audit/AuditLog.h"

#include "audit/AuditChain.h"

namespace zelmora {
namespace {

// More than the longest line an entry can make (every field at its cap, each
// character escaped), so the tail always holds the whole last line.
constexpr qint64 kTailBytes = 256 * 1024;

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString AuditLog::path() const { return joinPath(m_folder, QLatin1String(AuditChain::FileName)); }

QByteArray AuditLog::hashBeforeNewFile() const
{
    const QStringList names = AuditChain::files(m_folder);
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        if (*it == QLatin1String(AuditChain::FileName))
            continue;
        const QString rotated = joinPath(m_folder, *it);
        qint64 size = 0;
        SafeFile::readAt(rotated, 0, 0, qint64{1} << 50, &size);
        const QByteArray tail =
            SafeFile::readAt(rotated, std::max<qint64>(0, size - kTailBytes), kTailBytes, qint64{1} << 50);
        const QByteArray last = AuditChain::lastLine(tail);
        if (!last.isEmpty())
            return AuditChain::lineHash(last);
    }
    return AuditChain::zeroHash();
}

void AuditLog::append(QList<AuditEntry>& entries, const QDateTime& now)
{
    if (entries.isEmpty())
        return;
    QList<AuditEntry> chained;
    SafeFile::append(
        path(), kTailBytes,
        [&](const SafeFile::AppendTail& tail) {
            SafeFile::AppendPlan plan;
            QByteArray prev;
            const bool empty = tail.size <= 0;
            if (empty) {
                prev = hashBeforeNewFile();
            } else {
                prev = AuditChain::lineHash(AuditChain::lastLine(tail.bytes));
                if (!tail.bytes.endsWith('\n'))
                    plan.data = "\n"; // a cut-off line stays a line of its own, and verify shows it
            }
            chained = entries;
            for (AuditEntry& e : chained) {
                e.prev = QString::fromLatin1(prev);
                const QByteArray line = e.toJsonLine();
                plan.data += line;
                plan.data += '\n';
                prev = AuditChain::lineHash(line);
            }
            if (!empty && tail.size + plan.data.size() > m_maxBytes) {
                plan.data = plan.data.startsWith('\n') ? plan.data.mid(1) : plan.data;
                for (int n = 1;; ++n) {
                    const QString name = AuditChain::rotatedName(now, n);
                    if (!SafeFile::exists(joinPath(m_folder, name))) {
                        plan.rotateTo = name;
                        break;
                    }
                }
            }
            return plan;
        },
        m_lockWaitMs);
    entries = chained;
}

} // namespace zelmora
