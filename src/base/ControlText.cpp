#include "base/ControlText.h"

namespace zelmora {

QString visibleControls(const QString& text)
{
    auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); };
    bool plain = true;
    for (const QChar c : text)
        plain = plain && !isControl(c.unicode()) && c != QLatin1Char('\\');
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (u < 0x20 || u == 0x7F)
            out += QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if (u >= 0x80 && u <= 0x9F)
            out += QLatin1String("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace zelmora
