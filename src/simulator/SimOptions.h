#pragma once
// Command-line options of the agent simulator.

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmora::sim {

struct SimOptions {
    QString name = QStringLiteral("SIM-PC");
    QString password; // empty: the greeting asks for none
    int port = 0;     // 0: the system picks, printed as "PORT <n>"
    QString bind = QStringLiteral("127.0.0.1");
    QByteArray status = "0000"; // FDD, CD-ROM, flash, flash writing; '0' enabled
    int listenPorts = 1;

    bool caseVariant = false;    // "COMMAND - OK" / "PASSWORD - OK"
    int delayMs = 0;             // before every reply
    int silentAfter = -1;        // reply to this many lines, then never again
    bool silentGreeting = false; // no reply to "Hello"
    int dropAfter = -1;          // close after receiving this many lines
    int resetAfter = -1;         // reset (RST) after receiving this many lines
    int cutAfter = -1;           // reply to this many lines, then half a reply and a reset
    bool longLine = false;       // every reply after the greeting is 20,000 characters
    bool allBytes = false;       // every reply after the greeting holds the bytes 0x00..0xFF but LF
    bool emptyGreeting = false;
    std::optional<QString> shortGreeting;
    bool refuseRestart = false;
    bool splitBytes = false;          // send replies one byte per segment
    int dripAfter = -1;               // reply to this many lines, then drip every reply
    int dripMs = 990;                 // the pause between two dripped bytes
    QList<QByteArray> ignore;         // lines never answered (nor carried out)
    int ignoreLine = -1;              // the received line of this number is never answered
    std::optional<QByteArray> ahead;  // a line sent unasked right after every reply
    bool noRead = false;              // accept and never read
    bool lfOnly = false;              // end replies with LF alone
    std::optional<QString> timeReply; // "\r" in the text stands for CR
    bool timeError = false;
    QString transcript;
};

// The options, for the program's parser (base/CommandLine).
void addSimOptions(QCommandLineParser& parser);
// The options a parsed command line gives. On a bad value returns nullopt
// and sets error to a text for the user.
std::optional<SimOptions> simOptions(const QCommandLineParser& parser, QString& error);

} // namespace zelmora::sim
