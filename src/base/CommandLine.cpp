#include "base/CommandLine.h"

#include <cstdio>

#ifndef ZELMORA_VERSION
#error "ZELMORA_VERSION is set by the build"
#endif

namespace zelmora {
namespace {

void write(const CommandLine::Sink& sink, std::FILE* fallback, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (sink) {
        sink(bytes);
        return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), fallback);
    std::fflush(fallback);
}

} // namespace

CommandLine::CommandLine(QString program, const QString& summary)
    : m_program(std::move(program)),
      m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
      m_version(QStringLiteral("version"), QStringLiteral("Show the version and exit."))
{
    m_parser.setApplicationDescription(summary);
    // "-abc" is three short options and a long option needs "--", as in the
    // GNU tools an administrator knows.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
}

QString CommandLine::version() { return QStringLiteral(ZELMORA_VERSION); }

QString CommandLine::versionText() const { return m_program + QLatin1Char(' ') + version() + QLatin1Char('\n'); }

QString CommandLine::helpText() const
{
    // Qt names the program by the path it was started with; the usage names
    // it as installed.
    QString text = m_parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(QStringLiteral(" ["), usage.size());
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        const qsizetype nameEnd = end >= 0 && end < lineEnd ? end : lineEnd;
        if (nameEnd > 0)
            text.replace(usage.size(), nameEnd - usage.size(), m_program);
    }
    return text;
}

void CommandLine::acceptToolkitOptions()
{
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The options QGuiApplication and QApplication take out of the arguments.
    static const char* const withValue[] = {"platform",        "platformpluginpath",
                                            "platformtheme",   "plugin",
                                            "qwindowgeometry", "geometry",
                                            "qwindowtitle",    "title",
                                            "qwindowicon",     "icon",
                                            "display",         "name",
                                            "session",         "style",
                                            "stylesheet",      "qmljsdebugger",
                                            "graphicssystem"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "visual", "sync"};
    for (const char* name : withValue) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(o);
    }
    for (const char* name : flags) {
        QCommandLineOption o(QString::fromLatin1(name), QString());
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(o);
    }
}

int CommandLine::fail(const QString& message, const Sink& err) const
{
    write(err, stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(m_program, message));
    return UsageError;
}

std::optional<int> CommandLine::answerHelpOrVersion(const QStringList& args, const Sink& out)
{
    // Only the words before "--" count: after it, "--help" is an argument.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            write(out, stdout, helpText());
            return 0;
        }
        if (a == QLatin1String("--version")) {
            write(out, stdout, versionText());
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> CommandLine::parse(const QStringList& args, const Sink& out, const Sink& err)
{
    const bool parsed = m_parser.parse(args.isEmpty() ? QStringList{m_program} : args);
    if (!parsed)
        return fail(m_parser.errorText(), err);
    if (m_parser.isSet(m_help)) {
        write(out, stdout, helpText());
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        write(out, stdout, versionText());
        return 0;
    }
    return std::nullopt;
}

QStringList CommandLine::arguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace zelmora
