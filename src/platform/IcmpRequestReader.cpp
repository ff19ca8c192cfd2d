#include "platform/IcmpRequestReader.h"

#include "platform/IcmpHelperProtocol.h"

#include <cerrno>
#include <unistd.h>

namespace zelmora::icmphelper {

RequestReader::RequestReader(int fd) : m_fd(fd), m_lines(MaxLine) {}

RequestReader::Read RequestReader::next(EchoRequest* request, QString* why)
{
    for (;;) {
        QByteArray line;
        switch (m_lines.take(&line)) {
        case LineReader::Take::Line:
            if (const auto parsed = parseRequest(line, why)) {
                *request = *parsed;
                return Read::Request;
            }
            return Read::Invalid;
        case LineReader::Take::TooLong:
            *why = QStringLiteral("line too long");
            return Read::Invalid;
        case LineReader::Take::None:
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Read::End;
        m_lines.feed(buffer, n);
    }
}

} // namespace zelmora::icmphelper
