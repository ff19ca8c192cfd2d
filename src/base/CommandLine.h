#pragma once
// The command-line manners every program here keeps, in one place, over Qt's
// parser: -h/--help prints the usage on standard output and exits 0,
// --version prints the program's name and version and exits 0, and an unknown
// option (or any other usage error) prints one line and the hint "Try
// 'PROGRAM --help' for more information." on standard error and exits 2, the
// status of bad input in every program of the project.
//
//   CommandLine cl("zelmora-setup", "Sets up the data directory ...");
//   cl.parser().addOption(...);
//   if (const auto exit = cl.parse(app.arguments()))
//       return *exit;

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelmora {

class CommandLine {
public:
    using Sink = std::function<void(const QByteArray&)>;
    static constexpr int UsageError = 2;

    // program: the installed name, used in the usage and the messages whatever
    // path started it; summary: what the program does, shown under the usage.
    CommandLine(QString program, const QString& summary);

    QCommandLineParser& parser() { return m_parser; }
    const QCommandLineParser& parser() const { return m_parser; }
    const QString& program() const { return m_program; }

    // Parses args (the program's own name first, as QCoreApplication::arguments
    // gives them). Returns the exit status when the program is to end now:
    // after --help or --version (0) or a usage error (2); nothing to go on.
    // The texts go to standard output and error, or to out and err when given.
    std::optional<int> parse(const QStringList& args, const Sink& out = {}, const Sink& err = {});

    // Only --help and --version, before anything else is parsed: for a program
    // that must answer them before it can read the rest (the console, whose
    // toolkit options are taken out by the application object that needs a
    // display). Other arguments, known or not, are left for parse().
    std::optional<int> answerHelpOrVersion(const QStringList& args, const Sink& out = {});

    // For a window program: the toolkit's own options (-platform NAME, -style
    // NAME, -reverse...) are accepted and left for the application object, and
    // so single-dash words are long options, as the toolkit reads them.
    void acceptToolkitOptions();

    // A usage error found after parsing (a value out of range, a missing
    // argument): "PROGRAM: message" and the hint on err; returns 2.
    int fail(const QString& message, const Sink& err = {}) const;

    // The usage as --help prints it.
    QString helpText() const;
    // "PROGRAM VERSION", as --version prints it.
    QString versionText() const;
    // The project's version, one for every program.
    static QString version();

    // argv as text, for a program that parses before it has an application object.
    static QStringList arguments(int argc, char** argv);

private:
    QString m_program;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};

} // namespace zelmora
