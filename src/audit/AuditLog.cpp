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

void AuditLog::append(QList<AuditEntry>& entries, const QDateTime& now, const Hooks& hooks)
{
    if (entries.isEmpty() && !hooks.underLock)
        return;
    QList<AuditEntry> chained;
    SafeFile::append(
        path(), kTailBytes,
        [&](const SafeFile::AppendTail& tail) {
            SafeFile::AppendPlan plan;
            if (hooks.underLock)
                hooks.underLock(entries);
            if (entries.isEmpty())
                return plan;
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
            if (hooks.beforeWrite) {
                Placement placement;
                placement.firstLine = chained.first().toJsonLine();
                if (empty)
                    placement.offsets = {0};
                else if (plan.rotateTo.isEmpty())
                    placement.offsets = {tail.size + (plan.data.startsWith('\n') ? 1 : 0)};
                else // a new file, or this one when another user's file may not be renamed
                    placement.offsets = {0, tail.size};
                hooks.beforeWrite(placement);
            }
            return plan;
        },
        m_lockWaitMs);
    entries = chained;
}

int AuditLog::countWritten(const Placement& placement, const QList<AuditEntry>& expected) const
{
    if (expected.isEmpty() || placement.firstLine.isEmpty())
        return 0;
    const auto first = AuditEntry::fromJsonLine(placement.firstLine);
    if (!first)
        return 0;
    AuditEntry head = expected.first();
    head.prev = first->prev;
    if (head.toJsonLine() != placement.firstLine)
        return 0; // a placement of other entries
    // The bytes the expected lines take: a prev is always 64 characters.
    qint64 span = 0;
    for (AuditEntry e : expected) {
        e.prev = QString(64, QLatin1Char('0'));
        span += e.toJsonLine().size() + 1;
    }
    const qint64 firstLength = placement.firstLine.size();
    const QStringList names = AuditChain::files(m_folder);
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        const QString file = joinPath(m_folder, *it);
        for (const qint64 at : placement.offsets) {
            if (SafeFile::readAt(file, at, firstLength + 1, qint64{1} << 50) != placement.firstLine + '\n')
                continue;
            // The first line is ours, chain link and all; one write put the
            // rest right after it, in order, as far as it got.
            const QByteArray rest =
                SafeFile::readAt(file, at + firstLength + 1, span - firstLength - 1, qint64{1} << 50);
            int found = 1;
            qsizetype from = 0;
            while (found < expected.size()) {
                const qsizetype end = rest.indexOf('\n', from);
                if (end < 0)
                    break;
                const QByteArray line = rest.mid(from, end - from);
                const auto written = AuditEntry::fromJsonLine(line);
                if (!written)
                    break;
                AuditEntry e = expected[found];
                e.prev = written->prev;
                if (e.toJsonLine() != line)
                    break;
                ++found;
                from = end + 1;
            }
            return found;
        }
    }
    return 0;
}

} // namespace zelmora
