#pragma once
// Turns the bytes read from the agent into reply lines. A line is everything up
// to the next LF; the LF goes, and so does one CR right before it. Other CRs
// stay (the clock reply separates its parts with them). A line longer than
// the cap (kMaxLineLength unless the owner sets a shorter or longer one: the
// agent reads consoles' lines with a cap of its own) fails instead of growing
// without bound.

#include <QByteArray>

#include <optional>

namespace zelmora {

class LineChannel {
public:
    static constexpr int kMaxLineLength = 16384;

    explicit LineChannel(qsizetype maxLineLength = kMaxLineLength) : m_maxLineLength(maxLineLength) {}

    // Appends bytes as they came off the socket, in any split.
    void feed(const QByteArray& bytes);
    void feed(const char* data, qsizetype size);

    // The next complete line, if one has arrived. Throws TransportError
    // ("Max line length exceeded.") when the line in front is too long; that
    // line is dropped up to its LF, also the part still to come, so the line
    // after it reads as itself and not as the tail of the long one.
    std::optional<QByteArray> takeLine();

    // Bytes received but not yet returned as a line.
    qsizetype pending() const { return m_buffer.size() - m_start; }
    // True while a line has begun and its LF has not come yet (or the rest of
    // an over-long line is still being dropped): the stream is in the middle
    // of a line. Meaningful after takeLine() has returned nothing.
    bool inLine() const { return m_discarding || pending() > 0; }
    void clear();

private:
    qsizetype m_maxLineLength;
    QByteArray m_buffer;
    qsizetype m_start = 0;     // start of the unread part of m_buffer
    bool m_discarding = false; // inside an over-long line: drop bytes up to its LF
};

} // namespace zelmora
