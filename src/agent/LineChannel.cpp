#include "agent/LineChannel.h"

#include "base/Errors.h"

namespace zelmora {

void LineChannel::feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }

void LineChannel::feed(const char* data, qsizetype size)
{
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.append(data, size);
}

void LineChannel::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_discarding = false;
}

std::optional<QByteArray> LineChannel::takeLine()
{
    if (m_discarding) {
        const qsizetype end = m_buffer.indexOf('\n', m_start);
        if (end < 0) {
            m_buffer.clear();
            m_start = 0;
            return std::nullopt;
        }
        m_start = end + 1;
        m_discarding = false;
    }
    const qsizetype lf = m_buffer.indexOf('\n', m_start);
    qsizetype length = (lf >= 0 ? lf : m_buffer.size()) - m_start;
    if (lf < 0) {
        // A CR at the end may still turn out to be the one before the LF.
        if (length > 0 && m_buffer.at(m_buffer.size() - 1) == '\r')
            --length;
        if (length > m_maxLineLength) {
            m_buffer.clear();
            m_start = 0;
            m_discarding = true;
            throw TransportError(QStringLiteral("Max line length exceeded."));
        }
        return std::nullopt;
    }
    if (length > 0 && m_buffer.at(lf - 1) == '\r')
        --length;
    if (length > m_maxLineLength) {
        m_start = lf + 1;
        throw TransportError(QStringLiteral("Max line length exceeded."));
    }
    QByteArray line = m_buffer.mid(m_start, length);
    m_start = lf + 1;
    // Compact once the consumed part dominates, so the buffer stays small.
    if (m_start > 4096 && m_start * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return line;
}

} // namespace zelmora
