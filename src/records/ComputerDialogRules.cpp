#include "records/ComputerDialogRules.h"

#include "base/AnsiCodec.h"
#include "records/CipherNoise.h"

#include <QStringList>

namespace zelmora {

bool TestIP(const QString& text)
{
    if (text.contains(QStringLiteral("..")) || text.count(QLatin1Char('.')) != 3)
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (i == 0 ? (value < 1 || value > 223) : value > 255)
            return false;
    }
    return true;
}

bool passwordFitsRecord(const QString& password) { return ansi::encode(password).size() <= MaxStoredPasswordBytes; }

bool passwordSurvivesStorage(const QString& password)
{
    const QByteArray bytes = ansi::encode(password);
    if (ansi::decode(bytes) != password)
        return false;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (isNoiseChar(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

} // namespace zelmora
