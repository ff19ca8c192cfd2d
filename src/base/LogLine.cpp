#include "base/LogLine.h"

namespace zelmora {
namespace {

QString tableText(Msg id, MessageLanguage language)
{
    const int index = static_cast<int>(id);
    if (index < 0 || index >= MsgCount)
        return {};
    const MessagePair& pair = messagePairs()[static_cast<std::size_t>(index)];
    switch (language) {
    case MessageLanguage::English:
        return QString::fromUtf8(pair.english);
    case MessageLanguage::Russian:
        return QString::fromUtf8(pair.russian);
    case MessageLanguage::None:
        break;
    }
    return {};
}

QString deep(const QString& text) { return QString(text.constData(), text.size()); }

// "%1".."%99" replaced by the arguments in one pass; a number with no
// argument is left as written.
QString fillIn(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 64);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            qsizetype end = i + 1;
            int n = 0;
            while (end < pattern.size() && end < i + 3 && pattern[end].isDigit())
                n = n * 10 + pattern[end++].digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                i = end - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

LogLine LogLine::message(Msg id)
{
    LogLine line;
    line.m_parts.append(Part{Part::Kind::Message, static_cast<int>(id), {}, {}, false});
    return line;
}

LogLine LogLine::message(ExtraMsg id, QStringList args)
{
    LogLine line;
    line.m_parts.append(Part{Part::Kind::Extra, static_cast<int>(id), {}, std::move(args), false});
    return line;
}

void LogLine::toParts()
{
    if (m_parts.isEmpty() && !m_text.isEmpty())
        m_parts.append(Part{Part::Kind::Text, 0, m_text, {}, false});
    m_text.clear();
}

LogLine& LogLine::operator+=(const LogLine& more)
{
    if (m_parts.isEmpty() && more.m_parts.isEmpty()) {
        m_text += more.m_text;
        return *this;
    }
    toParts();
    if (!more.m_parts.isEmpty())
        m_parts.append(more.m_parts);
    else if (!more.m_text.isEmpty())
        m_parts.append(Part{Part::Kind::Text, 0, more.m_text, {}, false});
    return *this;
}

LogLine LogLine::oneLine() const
{
    LogLine line = *this;
    line.m_text.replace(u'\n', u' ');
    for (Part& p : line.m_parts) {
        if (p.kind == Part::Kind::Text)
            p.text.replace(u'\n', u' ');
        else
            p.oneLine = true;
    }
    return line;
}

QString LogLine::text() const { return text(MessageTable::language()); }

QString LogLine::text(MessageLanguage language) const
{
    if (m_parts.isEmpty())
        return m_text;
    QString out;
    for (const Part& p : m_parts) {
        QString said;
        switch (p.kind) {
        case Part::Kind::Text:
            out += p.text;
            continue;
        case Part::Kind::Message:
            said = tableText(static_cast<Msg>(p.id), language);
            break;
        case Part::Kind::Extra:
            // Before a language is applied the other texts are English, as
            // extraMessage() gives them.
            said = extraMessage(static_cast<ExtraMsg>(p.id), language == MessageLanguage::Russian);
            // One pass over the arguments, as QString::arg(a, b, c) does, so
            // an argument that holds "%2" is never filled in again.
            if (!p.args.isEmpty())
                said = fillIn(said, p.args);
            break;
        }
        if (p.oneLine)
            said.replace(u'\n', u' ');
        out += said;
    }
    return out;
}

LogLine LogLine::unshared() const
{
    LogLine copy;
    copy.m_text = deep(m_text);
    copy.m_parts.reserve(m_parts.size());
    for (const Part& p : m_parts) {
        QStringList args;
        args.reserve(p.args.size());
        for (const QString& a : p.args)
            args << deep(a);
        copy.m_parts.append(Part{p.kind, p.id, deep(p.text), std::move(args), p.oneLine});
    }
    return copy;
}

} // namespace zelmora
