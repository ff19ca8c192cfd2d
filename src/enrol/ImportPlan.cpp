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
    // Written digit by digit: a key is made for every record of a long list.
    for (int i = 0; i < 4; ++i) {
        if (i)
            key += '.';
        const int v = parts[i];
        if (v >= 100)
            key += static_cast<char>('0' + v / 100);
        if (v >= 10)
            key += static_cast<char>('0' + v / 10 % 10);
        key += static_cast<char>('0' + v % 10);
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

// A row as the dialog's rules see it, and the computer it names when they accept it.
struct ComputerEntryCheck {
    EntryProblem problem = EntryProblem::None;
    ComputerRecord shown;
    QByteArray key;
};

// The key of stored into key, which is emptied first (keeping its room).
void makeComputerKey(QByteArray& key, const ComputerRecord::KeyFields& stored)
{
    key.resize(0);
    if (!stored.ip.isEmpty()) {
        key += 'a';
        appendAddressValue(key, stored.ip);
    } else {
        key += 'n';
        appendFoldedName(key, stored.name);
    }
    key += '|';
    appendPortValue(key, stored.port);
}

} // namespace

QByteArray computerKey(const ComputerRecord::KeyFields& stored)
{
    QByteArray key;
    key.reserve(stored.ip.size() + stored.name.size() + stored.port.size() + 4);
    makeComputerKey(key, stored);
    return key;
}

QByteArray computerKey(const ComputerRecord& record)
{
    const QByteArray bytes = record.toBytes();
    return computerKey(ComputerRecord::keyFieldsOf(bytes));
}

void ListToJudge::walkKeys(const std::function<void(int index, const QByteArray& key)>& each) const
{
    QByteArray key;
    if (m_records) {
        for (int i = 0; i < m_records->size(); ++i) {
            key = computerKey(m_records->at(i));
            each(i, key);
        }
        return;
    }
    m_file->walk([&](int index, QByteArrayView record) {
        makeComputerKey(key, ComputerRecord::keyFieldsOf(record));
        each(index, key);
    });
}

ComputerRecord ListToJudge::record(int index) const { return m_records ? m_records->at(index) : m_file->record(index); }

ImportPlan planImport(const QList<ImportRow>& rows, const ListToJudge& list, Duplicates duplicates)
{
    ImportPlan plan;
    // The rows' computers first, then one walk of the list for those alone:
    // a long list is read once and nothing of it is kept but the rows it
    // repeats.
    QList<ComputerEntryCheck> checked;
    checked.reserve(rows.size());
    QHash<QByteArray, int> listed; // a row's computer -> the first listed row, or -1
    listed.reserve(rows.size());
    for (const ImportRow& row : rows) {
        ComputerEntryCheck c;
        c.problem = row.error.isEmpty() ? checkComputerEntry(row.entry) : EntryProblem::None;
        if (row.error.isEmpty() && c.problem == EntryProblem::None) {
            ComputerEntry plain = row.entry;
            plain.passwordOption = false;
            c.shown = entryRecord(plain).stored();
            c.key = computerKey(c.shown);
            listed.insert(c.key, -1);
        }
        checked.append(std::move(c));
    }
    if (!listed.isEmpty()) {
        list.walkKeys([&](int i, const QByteArray& key) {
            const auto found = listed.find(key);
            if (found != listed.end() && *found < 0) // a repeat in the list: the first one counts
                *found = i;
        });
    }
    QHash<QByteArray, Target> seen;
    seen.reserve(rows.size());
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (it.value() >= 0)
            seen.insert(it.key(), Target{it.value(), -1, -1, 0});
    }
    plan.rows.reserve(rows.size());

    for (qsizetype r = 0; r < rows.size(); ++r) {
        const ImportRow& row = rows.at(r);
        ComputerEntryCheck& c = checked[r];
        ImportJudgement j;
        j.line = row.line;
        j.password = row.entry.passwordOption;
        const EntryProblem problem = c.problem;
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
        j.shown = std::move(c.shown);
        auto found = seen.find(c.key);
        if (found == seen.end()) {
            j.verdict = ImportVerdict::Add;
            seen.insert(c.key, Target{-1, static_cast<int>(plan.merge.appends.size()), -1, row.line});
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
