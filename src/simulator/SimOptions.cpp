#include "simulator/SimOptions.h"

#include <functional>

namespace zelmora::sim {
namespace {

// One row per option: its name, the name of its value (empty for a switch),
// its help text, and what it sets. The parser, the usage and the man page's
// list follow this table.
struct OptionRow {
    const char* name;
    const char* valueName;
    const char* help;
    // Sets the option from its value; false with `error` set when the value is bad.
    std::function<bool(SimOptions&, const QString&, QString&)> apply;
};

auto text(QString SimOptions::*field)
{
    return [field](SimOptions& o, const QString& v, QString&) {
        o.*field = v;
        return true;
    };
}

auto flag(bool SimOptions::*field)
{
    return [field](SimOptions& o, const QString&, QString&) {
        o.*field = true;
        return true;
    };
}

auto number(int SimOptions::*field, int min, const char* name)
{
    return [field, min, name](SimOptions& o, const QString& v, QString& error) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < min) {
            error = QStringLiteral("--%1: not a number >= %2: %3").arg(QLatin1String(name)).arg(min).arg(v);
            return false;
        }
        o.*field = n;
        return true;
    };
}

const std::vector<OptionRow>& optionTable()
{
    static const std::vector<OptionRow> rows = {
        {"name", "NAME", "Computer name in the greeting (SIM-PC).", text(&SimOptions::name)},
        {"password", "TEXT", "Password the agent asks for (none).", text(&SimOptions::password)},
        {"port", "N", "First port to listen on; 0 picks one (0).", number(&SimOptions::port, 0, "port")},
        {"bind", "ADDR", "IPv4 address to listen on (127.0.0.1).", text(&SimOptions::bind)},
        {"status", "XXXX", "FDD, CD-ROM, flash, flash writing; '0' enabled (0000).",
         [](SimOptions& o, const QString& v, QString&) {
             o.status = v.toLatin1();
             return true;
         }},
        {"listen-ports", "N", "Listen on N consecutive ports (1).",
         number(&SimOptions::listenPorts, 1, "listen-ports")},
        {"transcript", "FILE", "Append every received line to FILE.", text(&SimOptions::transcript)},
        {"case-variant", "", "Success replies in capitals.", flag(&SimOptions::caseVariant)},
        {"delay-ms", "N", "Wait N ms before every reply.", number(&SimOptions::delayMs, 0, "delay-ms")},
        {"silent-after", "N", "Reply to N lines, then stay silent.",
         number(&SimOptions::silentAfter, 0, "silent-after")},
        {"silent-greeting", "", "No reply to Hello.", flag(&SimOptions::silentGreeting)},
        {"drop-after", "N", "Close after receiving N lines.", number(&SimOptions::dropAfter, 0, "drop-after")},
        {"reset-after", "N", "Reset the connection after receiving N lines.",
         number(&SimOptions::resetAfter, 0, "reset-after")},
        {"cut-after", "N", "Reply to N lines, then send half a reply and reset.",
         number(&SimOptions::cutAfter, 0, "cut-after")},
        {"long-line", "", "Replies after the greeting are 20000 characters.", flag(&SimOptions::longLine)},
        {"all-bytes", "", "Replies after the greeting hold every byte but LF.", flag(&SimOptions::allBytes)},
        {"empty-greeting", "", "The greeting reply is an empty line.", flag(&SimOptions::emptyGreeting)},
        {"short-greeting", "X", "The greeting reply is X.",
         [](SimOptions& o, const QString& v, QString&) {
             o.shortGreeting = v;
             return true;
         }},
        {"refuse-restart", "", "Refuse QUIT_1 and QUIT_2.", flag(&SimOptions::refuseRestart)},
        {"split-bytes", "", "Send replies one byte at a time.", flag(&SimOptions::splitBytes)},
        {"drip-after", "N",
         "Reply to N lines, then send every reply as a line of 16384 characters, one byte every --drip-ms ms.",
         number(&SimOptions::dripAfter, 0, "drip-after")},
        {"drip-ms", "N", "Pause between dripped bytes (990).", number(&SimOptions::dripMs, 1, "drip-ms")},
        {"ignore", "TEXT", "Never answer (nor carry out) the line TEXT; repeatable.",
         [](SimOptions& o, const QString& v, QString&) {
             o.ignore << v.toLatin1();
             return true;
         }},
        {"ignore-line", "N", "Never answer the N-th line received.", number(&SimOptions::ignoreLine, 1, "ignore-line")},
        {"ahead", "TEXT", "Send the line TEXT unasked right after every reply.",
         [](SimOptions& o, const QString& v, QString&) {
             o.ahead = v.toLatin1();
             return true;
         }},
        {"no-read", "", "Accept connections and never read.", flag(&SimOptions::noRead)},
        {"lf-only", "", "End replies with LF instead of CR LF.", flag(&SimOptions::lfOnly)},
        {"time-reply", "TEXT", "Clock reply; \\r in TEXT stands for CR.",
         [](SimOptions& o, QString v, QString&) {
             o.timeReply = v.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
             return true;
         }},
        {"time-error", "", "Clock reply \"Command Time - Error !\".", flag(&SimOptions::timeError)},
    };
    return rows;
}

} // namespace

void addSimOptions(QCommandLineParser& parser)
{
    for (const OptionRow& row : optionTable())
        parser.addOption(QCommandLineOption(QString::fromLatin1(row.name), QString::fromUtf8(row.help),
                                            QString::fromLatin1(row.valueName)));
}

std::optional<SimOptions> simOptions(const QCommandLineParser& parser, QString& error)
{
    SimOptions o;
    for (const OptionRow& row : optionTable()) {
        const QString name = QString::fromLatin1(row.name);
        if (!parser.isSet(name))
            continue;
        // A switch counts once; an option with a value takes every value
        // given, in order (the last wins, except for a repeatable one).
        const QStringList values = *row.valueName ? parser.values(name) : QStringList{QString()};
        for (const QString& v : values) {
            if (!row.apply(o, v, error))
                return std::nullopt;
        }
    }
    if (o.port + o.listenPorts - 1 > 65535) {
        error = QStringLiteral("--port and --listen-ports go past 65535");
        return std::nullopt;
    }
    return o;
}

} // namespace zelmora::sim
