#pragma once
// The helper's reader of its requests: lines from a descriptor (its standard
// input), each parsed strictly. Kept out of the helper's main file so the fuzz
// target reads through the very same code.

#include "platform/IcmpLineReader.h"
#include "platform/IcmpProbe.h"

#include <QString>

namespace zelmora::icmphelper {

class RequestReader {
public:
    enum class Read { Request, Invalid, End };

    explicit RequestReader(int fd);

    // Blocks for the next line. Request: *request holds it. Invalid: the line
    // was overlong or out of form, *why says which (the helper answers it with
    // an error and reads on). End: end of input or a read error.
    Read next(EchoRequest* request, QString* why);

private:
    int m_fd;
    LineReader m_lines;
};

} // namespace zelmora::icmphelper
