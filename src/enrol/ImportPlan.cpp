#include "enrol/ImportPlan.h"

#include "base/Messages.h"

#include <QHash>

namespace zelmora {
namespace {

QString portValue(const QString& port)
{
    if (port.isEmpty())
        return DefaultPortText;
    qsizetype i = 0;
    while (i + 1 < port.size() && port.at(i) == QLatin1Char('0'))
        ++i;
    return port.mid(i);
}

QString addressValue(const QString& ip)
{
    if (!TestIP(ip))
        return ip;
    QString out;
    for (const QString& part : ip.split(QLatin1Char('.'))) {
        if (!out.isEmpty())
            out += QLatin1Char('.');
        out += QString::number(part.toInt());
    }
    return out;
}

// Where a computer the plan has seen ends up: a listed row, or an append.
struct Target {
    int listRow = -1;      // the list's row, or -1
    int appendIndex = -1;  // position in merge.appends, or -1
    int rewriteIndex = -1; // position in merge.rewrites once updated, or -1
    int line = 0;          // the file's line that added it, 0 for a listed computer
};

} // namespace

QString computerKey(const ComputerRecord& record)
{
    const QString who = !record.IpAddress.isEmpty() ? QLatin1Char('a') + addressValue(record.IpAddress)
                                                    : QLatin1Char('n') + record.ComputerName.toCaseFolded();
    return who + QLatin1Char('|') + portValue(record.PortText);
}

ImportPlan planImport(const QList<ImportRow>& rows, const QList<ComputerRecord>& list, Duplicates duplicates)
{
    ImportPlan plan;
    QHash<QString, Target> seen;
    seen.reserve(list.size() + rows.size());
    for (int i = 0; i < list.size(); ++i)
        seen.insert(computerKey(list.at(i)), Target{i, -1, -1, 0}); // a repeat in the list: the first one counts
    plan.rows.reserve(rows.size());

    for (const ImportRow& row : rows) {
        ImportJudgement j;
        j.line = row.line;
        j.password = row.entry.passwordOption;
        const EntryProblem problem = row.error.isEmpty() ? checkComputerEntry(row.entry) : EntryProblem::None;
        if (!row.error.isEmpty() || problem != EntryProblem::None) {
            j.verdict = ImportVerdict::Error;
            j.reason = row.error.isEmpty() ? entryProblemText(problem) : row.error;
            j.shown.IpAddress = row.entry.ip;
            j.shown.ComputerName = row.entry.name;
            j.shown.PortText = row.entry.port;
            j.shown.Comment = row.entry.comment;
            ++plan.errors;
            plan.rows.append(std::move(j));
            continue;
        }
        ComputerEntry plain = row.entry;
        plain.passwordOption = false;
        j.shown = entryRecord(plain).stored();
        const QString key = computerKey(j.shown);
        auto found = seen.find(key);
        if (found == seen.end()) {
            j.verdict = ImportVerdict::Add;
            seen.insert(key, Target{-1, static_cast<int>(plan.merge.appends.size()), -1, row.line});
            plan.merge.appends.append(entryRecord(row.entry));
            ++plan.added;
            plan.rows.append(std::move(j));
            continue;
        }
        Target& t = *found;
        j.listRow = t.listRow;
        j.sameAsLine = t.line;
        j.reason = t.listRow >= 0 ? extraMessage(ExtraMsg::ImportDuplicateList).arg(t.listRow + 1)
                                  : extraMessage(ExtraMsg::ImportDuplicateLine).arg(t.line);
        if (duplicates == Duplicates::Skip) {
            j.verdict = ImportVerdict::Skip;
            ++plan.skipped;
            plan.rows.append(std::move(j));
            continue;
        }
        j.verdict = ImportVerdict::Update;
        ++plan.updated;
        ComputerRecord* target = nullptr;
        if (t.appendIndex >= 0) {
            target = &plan.merge.appends[t.appendIndex];
        } else {
            if (t.rewriteIndex < 0) {
                t.rewriteIndex = static_cast<int>(plan.merge.rewrites.size());
                plan.merge.rewrites.append({t.listRow, list.at(t.listRow)});
            }
            target = &plan.merge.rewrites[t.rewriteIndex].second;
        }
        target->Comment = row.entry.comment;
        if (row.entry.passwordOption)
            target->Password = encipherPassword(row.entry.password);
        j.shown.Comment = target->stored().Comment;
        plan.rows.append(std::move(j));
    }
    return plan;
}

QString verdictText(ImportVerdict verdict)
{
    switch (verdict) {
    case ImportVerdict::Add:
        return extraMessage(ExtraMsg::ImportVerdictAdd);
    case ImportVerdict::Skip:
        return extraMessage(ExtraMsg::ImportVerdictSkip);
    case ImportVerdict::Update:
        return extraMessage(ExtraMsg::ImportVerdictUpdate);
    case ImportVerdict::Error:
        return extraMessage(ExtraMsg::ImportVerdictError);
    }
    return {};
}

} // namespace zelmora
