#pragma once
// One line of a log as it was said, not as it reads: fixed text (the log's
// own English words, names, addresses, what an agent sent) beside the user
// messages it holds, kept by their ids with their arguments. A worker makes
// its lines long before they are shown, and the language may change in
// between (or while a log is on the screen), so each line is put into words
// where it is shown, in the language of that moment, and again after a
// switch.
//
// A line with no message in it is one text and costs what a QString does.

#include "base/Messages.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelmora {

class LogLine {
public:
    LogLine() = default;
    // Fixed text, the same in every language.
    LogLine(QString text) : m_text(std::move(text)) {} // NOLINT(google-explicit-constructor): a text is a line

    // A message of the table, or another user text with its "%1", "%2"
    // filled in by `args` (fixed texts) where it is shown.
    static LogLine message(Msg id);
    static LogLine message(ExtraMsg id, QStringList args = {});

    LogLine& operator+=(const LogLine& more);
    friend LogLine operator+(LogLine a, const LogLine& b) { return a += b; }

    // Shown as one line: every line feed of the composed text becomes a space.
    LogLine oneLine() const;

    // The line in the message table's current language, or in `language`
    // (None: a table message is empty, as MessageTable::text says).
    QString text() const;
    QString text(MessageLanguage language) const;

    bool isEmpty() const { return m_text.isEmpty() && m_parts.isEmpty(); }
    // Holds a message, so it reads differently in the other language.
    bool followsLanguage() const { return !m_parts.isEmpty(); }

    // A copy sharing no buffer with this one, for a line that goes to
    // another thread while its maker may still change or drop its own.
    LogLine unshared() const;

    friend bool operator==(const LogLine& a, const LogLine& b)
    {
        return a.m_text == b.m_text && a.m_parts == b.m_parts;
    }

private:
    struct Part {
        enum class Kind : int { Text, Message, Extra };
        Kind kind = Kind::Text;
        int id = 0;
        QString text; // Kind::Text
        QStringList args;
        bool oneLine = false; // a message whose line feeds are shown as spaces
        friend bool operator==(const Part&, const Part&) = default;
    };
    void toParts();

    QString m_text;      // the whole line while it holds no message
    QList<Part> m_parts; // once it does: the line in order (m_text then empty)
};

} // namespace zelmora
