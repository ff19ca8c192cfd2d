#pragma once
// Starts and stops the console's own ICMP helper program. This is the one
// place the console starts another program; see IcmpHelperProcess.cpp.

#include "platform/IcmpLineReader.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace zelmora {

class IcmpHelperProcess {
public:
    IcmpHelperProcess();
    ~IcmpHelperProcess();
    IcmpHelperProcess(const IcmpHelperProcess&) = delete;
    IcmpHelperProcess& operator=(const IcmpHelperProcess&) = delete;

    // Starts the helper at an absolute path with a socket pair on its standard
    // input and output. Empty on success, otherwise why not; *missing is set
    // when no helper is installed there.
    QString start(const QString& absolutePath, bool* missing);
    // Speaks over an already connected socket instead of a started helper
    // (tests and the fuzz target play the helper's part). Takes the socket.
    void adopt(int socket);
    void stop();
    bool running() const { return m_fd >= 0; }

    // Sends one line (LF added). False when the helper is gone.
    bool writeLine(const QByteArray& line);
    // Reads one answer line (LF removed) within timeoutMs; false on timeout,
    // end of stream or a line longer than the protocol's MaxLine.
    bool readLine(QByteArray* line, int timeoutMs);

private:
    int m_fd = -1;
    pid_t m_pid = -1;
    icmphelper::LineReader m_lines;
};

} // namespace zelmora
