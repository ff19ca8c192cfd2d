#include "platform/IcmpLineReader.h"

namespace zelmora::icmphelper {

void LineReader::feed(const char* data, qsizetype size)
{
    m_pending.append(data, size);
    // No line end in sight and already past the limit: the line is lost, so
    // keep nothing of it but the fact.
    if (m_pending.size() > m_max && m_pending.indexOf('\n') < 0) {
        m_pending.clear();
        m_discarding = true;
    }
}

LineReader::Take LineReader::take(QByteArray* line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return Take::None;
    const bool tooLong = m_discarding || end > m_max;
    if (!tooLong)
        *line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    m_discarding = false;
    // What is left may itself be an overlong start of the next line.
    if (m_pending.size() > m_max && m_pending.indexOf('\n') < 0) {
        m_pending.clear();
        m_discarding = true;
    }
    return tooLong ? Take::TooLong : Take::Line;
}

void LineReader::clear()
{
    m_pending.clear();
    m_discarding = false;
}

} // namespace zelmora::icmphelper
