#include "records/ComputerDialogRules.h"

#include "base/AnsiCodec.h"
#include "base/Messages.h"
#include "records/CipherNoise.h"
#include "records/ComputerFile.h"

#include <QStringList>

namespace zelmora {
namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool digitsOnly(const QString& text)
{
    for (QChar c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

} // namespace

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
            if (!isAsciiDigit(c))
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

EntryProblem checkComputerEntry(const ComputerEntry& entry)
{
    if (entry.byAddress) {
        // The field lets nothing else in; text from elsewhere obeys the same.
        if (entry.ip.size() > IpFieldLength || !TestIP(entry.ip))
            return EntryProblem::BadIp;
    } else if (entry.name.isEmpty()) {
        return EntryProblem::NoName;
    }
    if (entry.port.size() > PortFieldLength || !digitsOnly(entry.port))
        return EntryProblem::BadPort;
    if (entry.password != entry.confirmation)
        return EntryProblem::PasswordMismatch;
    if (entry.passwordOption) {
        if (!passwordFitsRecord(entry.password))
            return EntryProblem::PasswordTooLong;
        if (!passwordSurvivesStorage(entry.password))
            return EntryProblem::PasswordUnstorable;
    }
    return EntryProblem::None;
}

QString entryProblemText(EntryProblem problem)
{
    switch (problem) {
    case EntryProblem::None:
        return {};
    case EntryProblem::BadIp:
        return MessageTable::text(Msg::BadIp);
    case EntryProblem::NoName:
        return MessageTable::text(Msg::NoName);
    case EntryProblem::BadPort:
        return extraMessage(ExtraMsg::BadPort).arg(PortFieldLength);
    case EntryProblem::PasswordMismatch:
        return MessageTable::text(Msg::PasswordMismatch);
    case EntryProblem::PasswordTooLong:
        return extraMessage(ExtraMsg::PasswordTooLong);
    case EntryProblem::PasswordUnstorable:
        return extraMessage(ExtraMsg::PasswordUnstorable);
    }
    return {};
}

ComputerRecord entryRecord(const ComputerEntry& entry)
{
    ComputerRecord record;
    if (entry.byAddress)
        record.IpAddress = entry.ip;
    else
        record.ComputerName = entry.name;
    record.PortText = entry.port;
    record.Comment = entry.comment;
    if (entry.passwordOption)
        record.Password = encipherPassword(entry.password);
    return record;
}

} // namespace zelmora
