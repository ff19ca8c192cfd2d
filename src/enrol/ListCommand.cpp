#include "enrol/ListCommand.h"

#include "audit/AuditTrail.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "enrol/CsvWriter.h"
#include "enrol/ListImport.h"
#include "platform/CodePageSetting.h"
#include "platform/SettingsStore.h"
#include "records/CipherSettings.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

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

QString helpText(const QCommandLineParser& parser)
{
    // The usage line names the program, not the path it was started by.
    QString text = parser.helpText();
    text =
        QStringLiteral("Usage: %1 [options] command [FILE]").arg(kProgram) + text.mid(text.indexOf(QLatin1Char('\n')));
    return text + QStringLiteral("\nCommands:\n"
                                 "  import FILE   add the computers of a CSV file (address,port,comment,password)\n"
                                 "                to the list; rows that repeat a computer are skipped unless\n"
                                 "                --update; a file with a bad row changes nothing unless --skip-bad\n"
                                 "  export [FILE] write the list as CSV (address,port,comment; never a password)\n"
                                 "                to FILE or standard output\n"
                                 "  show          print the list as stored (with --json: one object per line)\n"
                                 "\nExit status: 0 done, 1 nothing found or only partly done, 2 bad input.\n");
}

struct Settings {
    bool ok = false;
    QString error;
};

Settings readSettings()
{
    Settings s;
    try {
        ISettingsStore& store = settingsStore();
        setDataDir(store.readString(QStringLiteral("DirAdmin")));
        const std::int32_t language =
            store.contains(QStringLiteral("LangAdmin")) ? store.readInteger(QStringLiteral("LangAdmin")) : 0;
        setLanguageIndex(static_cast<std::uint8_t>(static_cast<std::uint32_t>(language) & 0xFFu));
        useSettingsForCodePage();
        useSettingsForCipher();
        AuditTrail::programWide().readSettings(store);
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

private:
    Sink_t m_out;
    Sink_t m_err;
};

} // namespace

int ListCommand::run(const QStringList& args, const QString& version, const Sink& out, const Sink& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The computer list of the Zelmora-Admin Center console: import "
                                                    "computers from CSV, export them, show the list."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("import: print the verdicts, write nothing."));
    const QCommandLineOption skipBad(
        QStringLiteral("skip-bad"), QStringLiteral("import: leave out rows with errors instead of refusing the file."));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("import: update the computers a row repeats instead of skipping."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("show: one JSON object per line."));
    parser.addOptions({help, versionOption, dryRun, skipBad, update, json});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("import, export or show (see below)."),
                                 QStringLiteral("command [FILE]"));

    Command command(out, err);
    const QString hint = QStringLiteral("Try '%1 --help' for more information.").arg(kProgram);
    if (!parser.parse(QStringList{kProgram} + args)) {
        err(line(kProgram + QStringLiteral(": ") + parser.errorText()));
        err(line(hint));
        return BadInput;
    }
    if (parser.isSet(help)) {
        out(helpText(parser).toUtf8());
        return Done;
    }
    if (parser.isSet(versionOption)) {
        out(line(kProgram + QLatin1Char(' ') + version));
        return Done;
    }
    const QStringList positional = parser.positionalArguments();
    auto usageError = [&](const QString& text) {
        err(line(kProgram + QStringLiteral(": ") + text));
        err(line(hint));
        return BadInput;
    };
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString name = positional.front();
    const QStringList rest = positional.mid(1);
    // Each option belongs to one command.
    const QList<std::pair<const QCommandLineOption*, QString>> owners{{&dryRun, QStringLiteral("import")},
                                                                      {&skipBad, QStringLiteral("import")},
                                                                      {&update, QStringLiteral("import")},
                                                                      {&json, QStringLiteral("show")}};
    for (const auto& [option, owner] : owners)
        if (parser.isSet(*option) && name != owner)
            return usageError(QStringLiteral("--%1 is an option of %2").arg(option->names().constLast(), owner));

    qsizetype most = 0;
    if (name == QLatin1String("import")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("import needs the CSV file"));
        most = 1;
    } else if (name == QLatin1String("export")) {
        most = 1;
    } else if (name != QLatin1String("show")) {
        return usageError(QStringLiteral("unknown command '%1'").arg(name));
    }
    if (rest.size() > most)
        return usageError(QStringLiteral("too many arguments for %1").arg(name));

    const Settings settings = readSettings();
    if (!settings.ok)
        return command.bad(QStringLiteral("the settings cannot be used: ") + settings.error);
    if (DataDir().isEmpty())
        return command.bad(QStringLiteral("no data folder is set (DirAdmin), so there is no computer list"));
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
