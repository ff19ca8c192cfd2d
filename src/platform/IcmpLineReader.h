#pragma once
// Splits the byte stream between the console and its ICMP helper into lines.
// Both ends read through it: the helper its requests, the console the
// helper's answers. A line longer than the limit is never kept whole: its
// bytes are dropped as they come, and its end is reported once as TooLong, so
// the memory held stays near the limit whatever the other side sends.

#include <QByteArray>

namespace zelmora::icmphelper {

class LineReader {
public:
    enum class Take { None, Line, TooLong };

    explicit LineReader(qsizetype maxLength) : m_max(maxLength) {}

    void feed(const char* data, qsizetype size);
    // The next line (LF removed) or TooLong at the end of an overlong one;
    // None when no line is complete yet.
    Take take(QByteArray* line);
    // Inside an overlong line whose end has not come yet.
    bool discarding() const { return m_discarding; }
    qsizetype pending() const { return m_pending.size(); }
    void clear();

private:
    qsizetype m_max;
    QByteArray m_pending;
    bool m_discarding = false;
};

} // namespace zelmora::icmphelper
