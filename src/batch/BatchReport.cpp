#include "batch/BatchReport.h"

#include "base/AddressText.h"
#include "batch/BatchStep.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QXmlStreamWriter>

namespace zelmora {
namespace {

const QString kVersion = QStringLiteral("version");

// XML 1.0 cannot hold most control characters, not even escaped: an agent's
// name or reply that has one gets U+FFFD in its place in the JUnit report.
QString xmlText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(0xFFFD);
    }
    return out;
}

QJsonValue portValue(const QString& text)
{
    const std::optional<int> port = PackRun::parsePort(text);
    return port ? QJsonValue(*port) : QJsonValue(QJsonValue::Null);
}

// The first failed step: the computer's reason.
const PackStepResult* firstFailure(const PackComputerResult& computer)
{
    for (const PackStepResult& s : computer.steps) {
        if (!s.ok)
            return &s;
    }
    return nullptr;
}

} // namespace

BatchReport::Outcome BatchReport::outcome(const PackComputerResult& computer)
{
    switch (computer.outcome) {
    case PackComputerResult::Outcome::NotRun:
        return Outcome::NotRun;
    case PackComputerResult::Outcome::Ok:
        return Outcome::Ok;
    case PackComputerResult::Outcome::Failed:
        break;
    }
    // A computer that could not be reached has no step after the failed one.
    const PackStepResult* failed = firstFailure(computer);
    return failed && failed->unreachable ? Outcome::Unavailable : Outcome::Failed;
}

QString BatchReport::outcomeKey(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::Unavailable:
        return QStringLiteral("unavailable");
    case Outcome::NotRun:
        break;
    }
    return QStringLiteral("not_run");
}

BatchReport::Counts BatchReport::count(const PackRunResult& result)
{
    Counts c;
    for (const PackComputerResult& pc : result.computers) {
        ++c.computers;
        switch (outcome(pc)) {
        case Outcome::Ok:
            ++c.ok;
            break;
        case Outcome::Failed:
            ++c.failed;
            break;
        case Outcome::Unavailable:
            ++c.unavailable;
            break;
        case Outcome::NotRun:
            ++c.notRun;
            break;
        }
    }
    return c;
}

int BatchReport::exitStatus(const PackRunResult& result)
{
    if (result.allOk())
        return 0;
    const Counts c = count(result);
    if (!result.stopped && c.failed == 0 && c.notRun == 0 && c.unavailable > 0)
        return 4;
    return 1;
}

QByteArray BatchReport::computerJson(const PackComputerResult& computer, const PackRow& row)
{
    QJsonObject o;
    o.insert(kVersion, JsonVersion);
    o.insert(QStringLiteral("name"), computer.name);
    o.insert(QStringLiteral("listName"), row.name);
    o.insert(QStringLiteral("listAddress"), row.address);
    o.insert(QStringLiteral("address"), computer.address);
    o.insert(QStringLiteral("port"), portValue(row.port));
    o.insert(QStringLiteral("mac"), computer.mac.isEmpty() ? NoMacText : computer.mac);
    const Outcome result = outcome(computer);
    o.insert(QStringLiteral("outcome"), outcomeKey(result));
    if (const PackStepResult* failed = firstFailure(computer))
        o.insert(QStringLiteral("reason"), failed->reason);
    QJsonArray steps;
    for (const PackStepResult& s : computer.steps) {
        QJsonObject step;
        const std::optional<BatchStepKind> kind = batchStepKind(s.step);
        step.insert(QStringLiteral("step"), kind ? QString::fromLatin1(kind->key) : s.step);
        if (kind && *kind->action)
            step.insert(QStringLiteral("action"), QString::fromLatin1(kind->action));
        step.insert(QStringLiteral("outcome"), s.ok ? QStringLiteral("ok") : QStringLiteral("failed"));
        if (!s.ok)
            step.insert(QStringLiteral("reason"), s.reason);
        steps.append(step);
    }
    o.insert(QStringLiteral("steps"), steps);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray BatchReport::summaryJson(const Counts& c, int exitStatus)
{
    const QJsonObject summary{
        {QStringLiteral("computers"), c.computers}, {QStringLiteral("ok"), c.ok},
        {QStringLiteral("failed"), c.failed},       {QStringLiteral("unavailable"), c.unavailable},
        {QStringLiteral("not_run"), c.notRun},      {QStringLiteral("exit_status"), exitStatus}};
    const QJsonObject o{{kVersion, JsonVersion}, {QStringLiteral("summary"), summary}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString BatchReport::summaryLine(const Counts& c)
{
    QString text = QStringLiteral("%1 %2: %3 ok, %4 failed, %5 unavailable")
                       .arg(c.computers)
                       .arg(c.computers == 1 ? QStringLiteral("computer") : QStringLiteral("computers"))
                       .arg(c.ok)
                       .arg(c.failed)
                       .arg(c.unavailable);
    if (c.notRun > 0)
        text += QStringLiteral(", %1 not run").arg(c.notRun);
    return text;
}

QByteArray BatchReport::junit(const PackRunResult& result, const QList<PackRow>& rows, const QString& suiteName,
                              double seconds)
{
    const Counts c = count(result);
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const QString time = QString::number(seconds, 'f', 3);
    auto counts = [&] {
        w.writeAttribute(QStringLiteral("tests"), QString::number(c.computers));
        w.writeAttribute(QStringLiteral("failures"), QString::number(c.failed));
        w.writeAttribute(QStringLiteral("errors"), QString::number(c.unavailable));
        w.writeAttribute(QStringLiteral("skipped"), QString::number(c.notRun));
        w.writeAttribute(QStringLiteral("time"), time);
    };
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("zelmora-batch"));
    counts();
    w.writeStartElement(QStringLiteral("testsuite"));
    w.writeAttribute(QStringLiteral("name"), xmlText(suiteName));
    counts();
    w.writeAttribute(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    for (const PackComputerResult& pc : result.computers) {
        const PackRow row = rows.value(pc.row);
        const QString address = pc.address.isEmpty() ? row.address : pc.address;
        QString name = row.name.isEmpty() ? address : row.name;
        if (!address.isEmpty() && name != address)
            name += QStringLiteral(" (%1)").arg(address);
        w.writeStartElement(QStringLiteral("testcase"));
        w.writeAttribute(QStringLiteral("classname"), xmlText(suiteName));
        w.writeAttribute(QStringLiteral("name"), xmlText(name + QLatin1Char(':') + row.port));
        const Outcome o = outcome(pc);
        const PackStepResult* failed = firstFailure(pc);
        if (o == Outcome::Failed || o == Outcome::Unavailable) {
            w.writeStartElement(o == Outcome::Failed ? QStringLiteral("failure") : QStringLiteral("error"));
            w.writeAttribute(QStringLiteral("type"), outcomeKey(o));
            w.writeAttribute(QStringLiteral("message"), xmlText(failed ? failed->reason : QString()));
            w.writeEndElement();
        } else if (o == Outcome::NotRun) {
            w.writeEmptyElement(QStringLiteral("skipped"));
        }
        QStringList said;
        for (const LogLine& l : pc.lines)
            said << l.text();
        w.writeTextElement(QStringLiteral("system-out"), xmlText(said.join(QLatin1Char('\n'))));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

BatchReport::RowKey BatchReport::keyOf(const PackRow& row)
{
    return RowKey{row.address, row.name, PackRun::parsePort(row.port)};
}

std::optional<QList<BatchReport::RowKey>> BatchReport::notOkIn(const QByteArray& jsonLines, QString& error)
{
    QList<RowKey> keys;
    bool sawComputer = false;
    const QList<QByteArray> lines = jsonLines.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray text = lines[i].trimmed();
        if (text.isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
        if (!doc.isObject()) {
            error = QStringLiteral("line %1 is not a JSON object of zelmora-batch --json").arg(i + 1);
            return std::nullopt;
        }
        const QJsonObject o = doc.object();
        if (o.value(kVersion).toInt(-1) != JsonVersion) {
            error = QStringLiteral("line %1 is not version %2 of the --json output").arg(i + 1).arg(JsonVersion);
            return std::nullopt;
        }
        if (o.contains(QStringLiteral("summary")))
            continue;
        const QJsonValue outcomeValue = o.value(QStringLiteral("outcome"));
        if (!outcomeValue.isString() || !o.value(QStringLiteral("listName")).isString() ||
            !o.value(QStringLiteral("listAddress")).isString()) {
            error = QStringLiteral("line %1 names no computer (outcome, listName, listAddress)").arg(i + 1);
            return std::nullopt;
        }
        sawComputer = true;
        // Computers a stopped run left out did not fail.
        const QString outcome = outcomeValue.toString();
        if (outcome != QStringLiteral("failed") && outcome != QStringLiteral("unavailable"))
            continue;
        const QJsonValue port = o.value(QStringLiteral("port"));
        keys << RowKey{o.value(QStringLiteral("listAddress")).toString(),
                       o.value(QStringLiteral("listName")).toString(),
                       port.isDouble() ? std::optional<int>(port.toInt()) : std::nullopt};
    }
    if (!sawComputer) {
        error = QStringLiteral("it holds no computer of a zelmora-batch --json run");
        return std::nullopt;
    }
    return keys;
}

} // namespace zelmora
