#include "batch/RunProgressText.h"

#include "base/Messages.h"

namespace zelmora {

QString progressText(int done, int total, bool russian)
{
    return extraMessage(ExtraMsg::ProgressOf, russian).arg(done).arg(total);
}

QString elapsedText(qint64 ms)
{
    const qint64 s = ms < 0 ? 0 : ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString summaryText(int ok, int failed, int notStarted, bool russian)
{
    QString text = extraMessage(ExtraMsg::SummaryOk, russian).arg(ok) + QLatin1Char('\n') +
                   extraMessage(ExtraMsg::SummaryFailed, russian).arg(failed);
    if (notStarted > 0)
        text += QLatin1Char('\n') + extraMessage(ExtraMsg::SummaryNotStarted, russian).arg(notStarted);
    return text;
}

QString logFileName(const QDateTime& when)
{
    return QStringLiteral("zelmora-batch-") + when.toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".log");
}

} // namespace zelmora
