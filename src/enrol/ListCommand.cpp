#include "enrol/ListCommand.h"

#include "agent/AgentClient.h"
#include "agent/TlsPinFile.h"
#include "agent/TlsPins.h"
#include "audit/AuditTrail.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "enrol/AgentScan.h"
#include "enrol/CsvWriter.h"
#include "enrol/ListImport.h"
#include "enrol/ScanRange.h"
#include "platform/INameResolver.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"
#include "records/SiteSettings.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace zelmora {
namespace {

const QString kProgram = QStringLiteral("zelmora-list");

QByteArray line(const QString& text) { return text.toUtf8() + '\n'; }

// A text on one line of plain output: tabs and line breaks would split it.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text;
}

QString describe(const ComputerRecord& r)
{
    return QStringLiteral("%1:%2").arg(r.IpAddress.isEmpty() ? r.ComputerName : r.IpAddress, r.PortText);
}

const char* const kSummary = "The computer list of the Zelmora-Admin Center console, without a window.\n"
                             "\n"
                             "Commands:\n"
                             "  import FILE   add the computers of a CSV file (address,port,comment,password)\n"
                             "                to the list; rows that repeat a computer are skipped unless\n"
                             "                --update; a file with a bad row changes nothing unless --skip-bad\n"
                             "  export [FILE] write the list as CSV (address,port,comment; never a password)\n"
                             "                to FILE or standard output\n"
                             "  show          print the list as stored (with --json: one object per line)\n"
                             "  scan RANGE    find the agents on a range of IPv4 addresses (10.1.2.0/24 or\n"
                             "                10.1.2.10-10.1.2.60, at most 4096): one line per agent that\n"
                             "                greets (with --json: one object per line); only \"Hello\" and\n"
                             "                \"QUIT\" are sent, at most 64 connections at once, 200 a second\n"
                             "  trust HOST[:PORT]\n"
                             "                read the TLS key of the agent on HOST (port 2046 by default),\n"
                             "                print its SHA-256 and pin it once confirmed (or with --yes):\n"
                             "                from then on that computer is reached over TLS with this key only\n"
                             "  untrust HOST[:PORT]\n"
                             "                remove the computer's pinned key (plain text again)\n"
                             "\n"
                             "Exit status: 0 done, 1 nothing found or only partly done, 2 bad input.";

struct Settings {
    bool ok = false;
    QString error;
};

Settings readSettings()
{
    Settings s;
    try {
        ISettingsStore& store = settingsStore();
        applyProgramSettings(store);
        AuditTrail::programWide().readSettings(store);
        // What an earlier program of this user could not write goes first.
        AuditTrail::programWide().flush(AuditTrail::RetryLockWaitMs);
    } catch (const Error& e) {
        s.error = e.text();
        return s;
    }
    MessageTable::fill(isRussian() ? MessageLanguage::Russian : MessageLanguage::English);
    s.ok = true;
    return s;
}

using Sink_t = ListCommand::Sink;

class Command {
public:
    Command(const Sink_t& out, const Sink_t& err) : m_out(out), m_err(err) {}

    int bad(const QString& text)
    {
        m_err(line(kProgram + QStringLiteral(": ") + text));
        return ListCommand::BadInput;
    }

    int show(bool json)
    {
        const QList<ComputerRecord> records = ComputerFile(ListFilePath()).readAll();
        for (int i = 0; i < records.size(); ++i) {
            const ComputerRecord& r = records.at(i);
            if (json) {
                const QJsonObject o{
                    {QStringLiteral("row"), i + 1},           {QStringLiteral("address"), r.IpAddress},
                    {QStringLiteral("name"), r.ComputerName}, {QStringLiteral("port"), r.PortText},
                    {QStringLiteral("comment"), r.Comment},   {QStringLiteral("password"), !r.Password.isEmpty()}};
                m_out(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
            } else {
                m_out(line(QStringList{QString::number(i + 1), oneLine(r.IpAddress), oneLine(r.ComputerName),
                                       oneLine(r.PortText), oneLine(r.Comment),
                                       r.Password.isEmpty() ? QStringLiteral("-") : QStringLiteral("password")}
                               .join(QLatin1Char('\t'))));
            }
        }
        return records.isEmpty() ? ListCommand::Partly : ListCommand::Done;
    }

    int exportTo(const QString& file)
    {
        const QByteArray csv = exportCsv(ComputerFile(ListFilePath()).readAll());
        if (file.isEmpty() || file == QLatin1String("-"))
            m_out(csv);
        else
            SafeFile::write(file, csv, SafeFile::Mode::CreateOrReplace);
        return ListCommand::Done;
    }

    int import(const QString& file, bool dryRun, bool skipBad, Duplicates duplicates)
    {
        if (!SafeFile::exists(file))
            return bad(QStringLiteral("%1: no such file").arg(file));
        const ImportRows rows = importRowsOf(SafeFile::readAll(file, ListCommand::MaxImportBytes));
        if (rows.rows.isEmpty()) {
            m_err(line(QStringLiteral("%1: %2").arg(file, extraMessage(ExtraMsg::ImportNothing))));
            return ListCommand::Partly;
        }
        ComputerFile list(ListFilePath());
        ImportPlan plan;
        bool refused = false;
        if (dryRun) {
            plan = planImport(rows.rows, list.readAll(), duplicates);
            refused = plan.errors > 0 && !skipBad;
        } else {
            ImportOutcome outcome = importIntoList(list, rows.rows, duplicates, skipBad);
            plan = std::move(outcome.plan);
            refused = outcome.refused;
            if (!outcome.audit.written)
                m_err(line(kProgram + QStringLiteral(": ") + auditTroubleText(outcome.audit)));
        }
        for (const ImportJudgement& j : std::as_const(plan.rows)) {
            if (j.verdict == ImportVerdict::Error)
                m_err(line(QStringLiteral("%1:%2: %3").arg(file).arg(j.line).arg(j.reason)));
            if (dryRun) {
                QString text =
                    QStringLiteral("%1:%2: %3 %4").arg(file).arg(j.line).arg(verdictText(j.verdict), describe(j.shown));
                if (!j.reason.isEmpty())
                    text += QStringLiteral(" (%1)").arg(j.reason);
                m_out(line(oneLine(text)));
            }
        }
        if (refused) {
            m_err(line(kProgram + QStringLiteral(": ") + extraMessage(ExtraMsg::ImportBadRows).arg(plan.errors)));
            return ListCommand::BadInput;
        }
        m_out(line(extraMessage(ExtraMsg::ImportSummary)
                       .arg(plan.added)
                       .arg(plan.updated)
                       .arg(plan.skipped)
                       .arg(plan.errors)));
        return plan.errors > 0 ? ListCommand::Partly : ListCommand::Done;
    }

    int scan(const QString& rangeText, int port, bool json)
    {
        const ScanRange range = parseScanRange(rangeText);
        if (!range.error.isEmpty())
            return bad(QStringLiteral("%1: %2").arg(rangeText, range.error));
        AgentScan scanner;
        const ScanResult result = scanner.run(range.addresses, port, {}, [&](const ScanFound& f) {
            if (json) {
                const QJsonObject o{{QStringLiteral("address"), f.address},
                                    {QStringLiteral("port"), f.port},
                                    {QStringLiteral("name"), f.name},
                                    {QStringLiteral("password"), f.password}};
                m_out(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
            } else {
                m_out(line(QStringList{f.address, QString::number(f.port), oneLine(f.name),
                                       f.password ? QStringLiteral("password") : QStringLiteral("-")}
                               .join(QLatin1Char('\t'))));
            }
        });
        m_err(line(extraMessage(ExtraMsg::ScanSummary)
                       .arg(result.found.size())
                       .arg(result.refused)
                       .arg(result.noAnswer)
                       .arg(result.noGreeting)));
        return result.found.isEmpty() ? ListCommand::Partly : ListCommand::Done;
    }

    int trust(const tls::HostPort& hp, bool yes, const ListCommand::Io& io)
    {
        QString address = hp.host;
        if (!io.resolver || !io.resolver->resolveFirstIPv4(hp.host, address))
            return bad(QStringLiteral("%1: the name cannot be resolved").arg(hp.host));
        QByteArray key;
        try {
            key = AgentClient::probeTlsKey(address, hp.port);
        } catch (const TransportError& e) {
            m_err(line(kProgram + QStringLiteral(": ") + oneLine(e.text())));
            return ListCommand::Partly;
        }
        const QString path = tls::pinFilePath();
        const QString who = hp.host + u':' + QString::number(hp.port);
        const std::optional<QByteArray> pinned = tls::loadPins(path).find(hp.host, hp.port);
        m_out(line(QStringLiteral("%1 sha256 %2").arg(who, QString::fromLatin1(key))));
        if (pinned == key) {
            m_out(line(oneLine(extraMessage(ExtraMsg::TlsTrusted).arg(who))));
            return ListCommand::Done;
        }
        if (pinned)
            m_out(
                line(QStringLiteral("%1 is pinned to another key: sha256 %2").arg(who, QString::fromLatin1(*pinned))));
        if (!yes) {
            m_out(QByteArray("Pin this key? [y/N] "));
            const std::optional<QString> answer = io.readLine ? io.readLine() : std::nullopt;
            const QString a = answer.value_or(QString()).trimmed().toLower();
            if (a != QLatin1String("y") && a != QLatin1String("yes")) {
                m_err(line(kProgram + QStringLiteral(": not pinned (confirm, or give --yes)")));
                return ListCommand::Partly;
            }
        }
        tls::setPin(path, hp.host, hp.port, key);
        m_out(line(oneLine(extraMessage(ExtraMsg::TlsTrusted).arg(who))));
        return ListCommand::Done;
    }

    int untrust(const tls::HostPort& hp)
    {
        const QString who = hp.host + u':' + QString::number(hp.port);
        if (!tls::removePin(tls::pinFilePath(), hp.host, hp.port)) {
            m_err(line(kProgram + QStringLiteral(": %1 has no pinned key").arg(who)));
            return ListCommand::Partly;
        }
        m_out(line(QStringLiteral("%1: pinned key removed; reached in plain text again").arg(who)));
        return ListCommand::Done;
    }

private:
    Sink_t m_out;
    Sink_t m_err;
};

} // namespace

int ListCommand::run(const QStringList& args, const Sink& out, const Sink& err) { return run(args, out, err, Io{}); }

int ListCommand::run(const QStringList& args, const Sink& out, const Sink& err, const Io& io)
{
    CommandLine cl(kProgram, QString::fromLatin1(kSummary));
    QCommandLineParser& parser = cl.parser();
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("import: print the verdicts, write nothing."));
    const QCommandLineOption skipBad(
        QStringLiteral("skip-bad"), QStringLiteral("import: leave out rows with errors instead of refusing the file."));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("import: update the computers a row repeats instead of skipping."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("show, scan: one JSON object per line."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("scan: the agents' port (default 2046)."),
                                  QStringLiteral("P"));
    const QCommandLineOption yes(QStringLiteral("yes"), QStringLiteral("trust: pin the key without asking."));
    parser.addOptions({dryRun, skipBad, update, json, port, yes});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("import, export, show, scan, trust or untrust."),
                                 QStringLiteral("command [FILE]"));
    if (const std::optional<int> exit = cl.parse(QStringList{kProgram} + args, out, err))
        return *exit;

    Command command(out, err);
    const QStringList positional = parser.positionalArguments();
    auto usageError = [&](const QString& text) { return cl.fail(text, err); };
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString name = positional.front();
    const QStringList rest = positional.mid(1);
    // Each option belongs to one command.
    const QList<std::pair<const QCommandLineOption*, QString>> owners{{&dryRun, QStringLiteral("import")},
                                                                      {&skipBad, QStringLiteral("import")},
                                                                      {&update, QStringLiteral("import")},
                                                                      {&port, QStringLiteral("scan")},
                                                                      {&yes, QStringLiteral("trust")}};
    for (const auto& [option, owner] : owners)
        if (parser.isSet(*option) && name != owner)
            return usageError(QStringLiteral("--%1 is an option of %2").arg(option->names().constLast(), owner));
    if (parser.isSet(json) && name != QLatin1String("show") && name != QLatin1String("scan"))
        return usageError(QStringLiteral("--json is an option of show and scan"));

    qsizetype most = 0;
    if (name == QLatin1String("import")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("import needs the CSV file"));
        most = 1;
    } else if (name == QLatin1String("export")) {
        most = 1;
    } else if (name == QLatin1String("scan")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("scan needs the range of addresses"));
        most = 1;
    } else if (name == QLatin1String("trust") || name == QLatin1String("untrust")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("%1 needs HOST[:PORT]").arg(name));
        most = 1;
    } else if (name != QLatin1String("show")) {
        return usageError(QStringLiteral("unknown command '%1'").arg(name));
    }
    if (rest.size() > most)
        return usageError(QStringLiteral("too many arguments for %1").arg(name));

    const Settings settings = readSettings();
    if (!settings.ok)
        return command.bad(QStringLiteral("the settings cannot be used: ") + settings.error);
    if (name == QLatin1String("scan")) {
        bool ok = true;
        const int p = parser.isSet(port) ? parser.value(port).toInt(&ok) : DefaultPortText.toInt();
        if (!ok || p < 1 || p > 65535)
            return command.bad(extraMessage(ExtraMsg::ScanBadPort));
        return command.scan(rest.front(), p, parser.isSet(json));
    }
    if (DataDir().isEmpty())
        return command.bad(QStringLiteral("no data folder is set (DirAdmin), so there is no computer list"));
    if (name == QLatin1String("trust") || name == QLatin1String("untrust")) {
        const std::optional<tls::HostPort> hp = tls::parseHostPort(rest.front(), DefaultPortText.toInt());
        if (!hp)
            return usageError(QStringLiteral("%1: not HOST or HOST:PORT").arg(rest.front()));
        try {
            return name == QLatin1String("trust") ? command.trust(*hp, parser.isSet(yes), io) : command.untrust(*hp);
        } catch (const Error& e) {
            return command.bad(e.text());
        }
    }
    if (!ComputerFile(ListFilePath()).exists())
        return command.bad(MessageTable::text(Msg::DataFileMissing) + QStringLiteral(" (%1)").arg(ListFilePath()));
    try {
        if (name == QLatin1String("show"))
            return command.show(parser.isSet(json));
        if (name == QLatin1String("export"))
            return command.exportTo(rest.value(0));
        return command.import(rest.front(), parser.isSet(dryRun), parser.isSet(skipBad),
                              parser.isSet(update) ? Duplicates::Update : Duplicates::Skip);
    } catch (const Error& e) {
        return command.bad(e.text());
    }
}

} // namespace zelmora
