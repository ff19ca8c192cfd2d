#include "simulator/SimOptions.h"

namespace zelmora::sim {

QString simUsage()
{
    return QStringLiteral("usage: zelmora-agent-sim [options]\n"
                          "  --name NAME          computer name in the greeting (SIM-PC)\n"
                          "  --password TEXT      password the agent asks for (none)\n"
                          "  --port N             first port to listen on; 0 picks one (0)\n"
                          "  --bind ADDR          IPv4 address to listen on (127.0.0.1)\n"
                          "  --status XXXX        FDD, CD-ROM, flash, flash-write; '0' enabled (0000)\n"
                          "  --listen-ports N     listen on N consecutive ports (1)\n"
                          "  --transcript FILE    append every received line to FILE\n"
                          "faults:\n"
                          "  --case-variant       success replies in capitals\n"
                          "  --delay-ms N         wait N ms before every reply\n"
                          "  --silent-after N     reply to N lines, then stay silent\n"
                          "  --silent-greeting    no reply to Hello\n"
                          "  --drop-after N       close after receiving N lines\n"
                          "  --reset-after N      reset the connection after receiving N lines\n"
                          "  --cut-after N        reply to N lines, then send half a reply and reset\n"
                          "  --long-line          replies after the greeting are 20000 characters\n"
                          "  --all-bytes          replies after the greeting hold every byte but LF\n"
                          "  --empty-greeting     greeting reply is an empty line\n"
                          "  --short-greeting X   greeting reply is X\n"
                          "  --refuse-restart     refuse QUIT_1 and QUIT_2\n"
                          "  --split-bytes        send replies one byte at a time\n"
                          "  --drip-after N       reply to N lines, then send every reply as a line of\n"
                          "                       16384 characters, one byte every --drip-ms ms\n"
                          "  --drip-ms N          pause between dripped bytes (990)\n"
                          "  --ignore TEXT        never answer (nor carry out) the line TEXT; repeatable\n"
                          "  --ignore-line N      never answer the N-th line received\n"
                          "  --ahead TEXT         send the line TEXT unasked right after every reply\n"
                          "  --no-read            accept connections and never read\n"
                          "  --lf-only            end replies with LF instead of CR LF\n"
                          "  --time-reply TEXT    clock reply; \\r in TEXT stands for CR\n"
                          "  --time-error         clock reply \"Command Time - Error !\"\n");
}

std::optional<SimOptions> parseSimOptions(const QStringList& args, QString& error)
{
    SimOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](int& out, int min) {
            QString text;
            if (!value(text))
                return false;
            bool ok = false;
            const int n = text.toInt(&ok);
            if (!ok || n < min) {
                error = a + QStringLiteral(": not a number >= %1: ").arg(min) + text;
                return false;
            }
            out = n;
            return true;
        };
        QString text;
        bool ok = true;
        if (a == u"--name")
            ok = value(o.name);
        else if (a == u"--password")
            ok = value(o.password);
        else if (a == u"--port")
            ok = number(o.port, 0);
        else if (a == u"--bind")
            ok = value(o.bind);
        else if (a == u"--status") {
            ok = value(text);
            o.status = text.toLatin1();
        } else if (a == u"--listen-ports")
            ok = number(o.listenPorts, 1);
        else if (a == u"--transcript")
            ok = value(o.transcript);
        else if (a == u"--case-variant")
            o.caseVariant = true;
        else if (a == u"--delay-ms")
            ok = number(o.delayMs, 0);
        else if (a == u"--silent-after")
            ok = number(o.silentAfter, 0);
        else if (a == u"--silent-greeting")
            o.silentGreeting = true;
        else if (a == u"--drop-after")
            ok = number(o.dropAfter, 0);
        else if (a == u"--reset-after")
            ok = number(o.resetAfter, 0);
        else if (a == u"--cut-after")
            ok = number(o.cutAfter, 0);
        else if (a == u"--long-line")
            o.longLine = true;
        else if (a == u"--all-bytes")
            o.allBytes = true;
        else if (a == u"--empty-greeting")
            o.emptyGreeting = true;
        else if (a == u"--short-greeting") {
            ok = value(text);
            o.shortGreeting = text;
        } else if (a == u"--refuse-restart")
            o.refuseRestart = true;
        else if (a == u"--split-bytes")
            o.splitBytes = true;
        else if (a == u"--drip-after")
            ok = number(o.dripAfter, 0);
        else if (a == u"--drip-ms")
            ok = number(o.dripMs, 1);
        else if (a == u"--ignore") {
            ok = value(text);
            o.ignore << text.toLatin1();
        } else if (a == u"--ignore-line")
            ok = number(o.ignoreLine, 1);
        else if (a == u"--ahead") {
            ok = value(text);
            o.ahead = text.toLatin1();
        } else if (a == u"--no-read")
            o.noRead = true;
        else if (a == u"--lf-only")
            o.lfOnly = true;
        else if (a == u"--time-reply") {
            ok = value(text);
            o.timeReply = text.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
        } else if (a == u"--time-error")
            o.timeError = true;
        else {
            error = QStringLiteral("unknown option: ") + a;
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
    }
    if (o.port + o.listenPorts - 1 > 65535) {
        error = QStringLiteral("--port and --listen-ports go past 65535");
        return std::nullopt;
    }
    return o;
}

} // namespace zelmora::sim
