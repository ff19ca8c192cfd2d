#include "enrol/ImportPlan.h"

#include "base/AnsiCodec.h"
#include "base/Messages.h"

#include <QHash>

namespace zelmora {
namespace {

void appendPortValue(QByteArray& key, QByteArrayView port)
{
    if (port.isEmpty()) {
        key += "2046";
        return;
    }
    qsizetype i = 0;
    while (i + 1 < port.size() && port[i] == '0')
        ++i;
    key += port.sliced(i);
}

// The dotted address's value ("010.001.000.001" -> "10.1.0.1") when it is
// one the dialog's IP test accepts, else the text as stored.
void appendAddressValue(QByteArray& key, QByteArrayView ip)
{
    int parts[4] = {0, 0, 0, 0};
    int part = 0;
    int digits = 0;
    bool valid = ip.size() <= IpFieldLength;
    for (qsizetype i = 0; valid && i < ip.size(); ++i) {
        const char c = ip[i];
        if (c == '.') {
            valid = digits > 0 && part < 3;
            ++part;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            valid = ++digits <= 3;
        } else {
            valid = false;
        }
    }
    valid = valid && part == 3 && digits > 0 && parts[0] >= 1 && parts[0] <= 223 && parts[1] <= 255 &&
            parts[2] <= 255 && parts[3] <= 255;
    if (!valid) {
        key += ip;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (i)
            key += '.';
        key += QByteArray::number(parts[i]);
    }
}

void appendFoldedName(QByteArray& key, QByteArrayView name)
{
    bool ascii = true;
    for (char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        key += ansi::decode(name).toCaseFolded().toUtf8();
        return;
    }
    for (char c : name)
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where a computer the plan has seen ends up: a listed row, or an append.
struct Target {
    int listRow = -1;      // the list's row, or -1
    int appendIndex = -1;  // position in merge.appends, or -1
    int rewriteIndex = -1; // position in merge.rewrites once updated, or -1
    int line = 0;          // the file's line that added it, 0 for a listed computer
};

} // namespace

QByteArray computerKey(const ComputerRecord::KeyFields& stored)
{
    QByteArray key;
    key.reserve(stored.ip.size() + stored.name.size() + stored.port.size() + 4);
    if (!stored.ip.isEmpty()) {
        key += 'a';
        appendAddressValue(key, stored.ip);
    } else {
        key += 'n';
        appendFoldedName(key, stored.name);
    }
    key += '|';
    appendPortValue(key, stored.port);
    return key;
}

QByteArray computerKey(const ComputerRecord& record)
{
    const QByteArray bytes = record.toBytes();
    return computerKey(ComputerRecord::keyFieldsOf(bytes));
}

int ListToJudge::size() const
{
    return m_records ? static_cast<int>(m_records->size()) : static_cast<int>(m_bytes.size() / ComputerRecord::Size);
}

QByteArray ListToJudge::key(int index) const
{
    if (m_records)
        return computerKey(m_records->at(index));
    return computerKey(
        ComputerRecord::keyFieldsOf(m_bytes.sliced(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size)));
}

ComputerRecord ListToJudge::record(int index) const
{
    if (m_records)
        return m_records->at(index);
    return ComputerRecord::fromBytes(m_bytes.sliced(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size));
}

ImportPlan planImport(const QList<ImportRow>& rows, const ListToJudge& list, Duplicates duplicates)
{
    ImportPlan plan;
    QHash<QByteArray, Target> seen;
    seen.reserve(list.size() + rows.size());
    for (int i = 0; i < list.size(); ++i) {
        QByteArray key = list.key(i);
        if (!seen.contains(key)) // a repeat in the list: the first one counts
            seen.insert(std::move(key), Target{i, -1, -1, 0});
    }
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
        const QByteArray key = computerKey(j.shown);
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
                plan.merge.rewrites.append({t.listRow, list.record(t.listRow)});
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
