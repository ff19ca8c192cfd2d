#include "audit/AuditCommand.h"

#include "audit/AuditChain.h"
#include "audit/AuditFilter.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QCommandLineParser>

#include <optional>

namespace zelmora {
namespace {

QByteArray line(const QString& text) { return text.toUtf8() + '\n'; }

const QString kProgram = QStringLiteral("zelmora-audit");

} // namespace

int AuditCommand::run(const QStringList& args, ISettingsStore& store, const Output& out, const Output& err)
{
    CommandLine cl(kProgram,
                   QStringLiteral("Shows and checks the audit journal of the console's data folder.\n\n"
                                  "Commands:\n"
                                  "  show     the entries, oldest first (filtered by the options)\n"
                                  "  verify   checks the hash chain over every file of the journal\n\n"
                                  "Exit status: 0 done (verify: the chain holds), 1 verify found a bad line or the\n"
                                  "journal cannot be read, 2 bad input."));
    QCommandLineParser& parser = cl.parser();
    const QCommandLineOption computer(QStringLiteral("computer"),
                                      QStringLiteral("show: only this computer (its address, or its name)."),
                                      QStringLiteral("X"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("show: only this user (login name or uid)."),
                                  QStringLiteral("U"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("show: entries at or after T (2026-12-21, 2026-12-21T10:00, "
                                                  "...; local time unless Z or an offset is given)."),
                                   QStringLiteral("T"));
    const QCommandLineOption until(QStringLiteral("until"),
                                   QStringLiteral("show: entries before T (a date alone: to the end of that day)."),
                                   QStringLiteral("T"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("show: each entry's line as stored."));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("The data folder (default: DirAdmin of the settings)."),
                                    QStringLiteral("DIR"));
    parser.addOptions({computer, user, since, until, json, folder});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("show or verify"),
                                 QStringLiteral("show|verify"));
    if (const std::optional<int> exit = cl.parse(args, out, err))
        return *exit;
    auto bad = [&](const QString& text) { return cl.fail(text, err); };

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return bad(positional.isEmpty() ? QStringLiteral("no command given (show or verify)")
                                        : QStringLiteral("one command only"));
    const QString command = positional.first();
    if (command != QLatin1String("show") && command != QLatin1String("verify"))
        return bad(QStringLiteral("unknown command \"%1\" (show or verify)").arg(command));
    const bool showing = command == QLatin1String("show");
    if (!showing) {
        for (const QCommandLineOption* o : {&computer, &user, &since, &until, &json}) {
            if (parser.isSet(*o))
                return bad(QStringLiteral("--%1 is for show only").arg(o->names().constLast()));
        }
    }

    AuditFilter filter;
    filter.computer = parser.value(computer).trimmed();
    filter.user = parser.value(user).trimmed();
    if (parser.isSet(since)) {
        const auto t = AuditFilter::parseTime(parser.value(since));
        if (!t)
            return bad(QStringLiteral("--since: \"%1\" is no time").arg(parser.value(since)));
        filter.since = *t;
    }
    if (parser.isSet(until)) {
        const auto t = AuditFilter::parseTime(parser.value(until), true);
        if (!t)
            return bad(QStringLiteral("--until: \"%1\" is no time").arg(parser.value(until)));
        filter.until = *t;
    }

    QString dir = parser.value(folder);
    if (dir.isEmpty()) {
        try {
            dir = store.readString(QStringLiteral("DirAdmin"));
        } catch (const Error& e) {
            return bad(QStringLiteral("the settings cannot be read: ") + e.text());
        }
        if (dir.isEmpty())
            return bad(QStringLiteral("no data folder is set (DirAdmin); give one with --folder"));
    }

    try {
        if (showing) {
            const bool raw = parser.isSet(json);
            AuditChain::forEachLine(dir, [&](const QString&, qint64, const QByteArray& text, bool) {
                const auto entry = AuditEntry::fromJsonLine(text);
                if (entry && filter.matches(*entry))
                    out(raw ? text + '\n' : line(entry->summary()));
                return true;
            });
            return Done;
        }
        const AuditChain::Verdict v = AuditChain::verify(dir);
        if (!v.ok) {
            out(line(QStringLiteral("%1:%2: %3").arg(v.file).arg(v.line).arg(v.problem)));
            return Failed;
        }
        out(line(QStringLiteral("ok: %1 entries in %2 files, the chain holds").arg(v.lines).arg(v.fileCount)));
        return Done;
    } catch (const Error& e) {
        err(line(kProgram + QStringLiteral(": ") + e.text()));
        return Failed;
    }
}

} // namespace zelmora
