#include "agentd/ClockText.h"

#include <QList>

namespace zelmora::agentd {

namespace {

struct Number {
    int value;
    int digits;
};

} // namespace

std::optional<QDateTime> parseClockText(const QString& text, SlashDateOrder slashOrder)
{
    if (text.size() > 128)
        return std::nullopt;
    QList<Number> numbers;
    QString letters;
    QChar dateSeparator;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            int value = 0;
            int digits = 0;
            while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128 && digits < 5) {
                value = value * 10 + text.at(i).digitValue();
                ++digits;
                ++i;
            }
            if (digits == 5)
                return std::nullopt;
            numbers.append({value, digits});
            continue;
        }
        if (numbers.size() == 1 && dateSeparator.isNull() && !c.isSpace())
            dateSeparator = c;
        if (c.isLetter())
            letters += c.toUpper();
        ++i;
    }
    if (numbers.size() != 3 && numbers.size() != 5 && numbers.size() != 6)
        return std::nullopt;

    int year, month, day;
    if (numbers[0].digits == 4) {
        year = numbers[0].value;
        month = numbers[1].value;
        day = numbers[2].value;
    } else {
        if (numbers[2].digits != 4 && numbers[2].digits != 2)
            return std::nullopt;
        year = numbers[2].digits == 2 ? 2000 + numbers[2].value : numbers[2].value;
        bool monthFirst = dateSeparator == u'/' && slashOrder == SlashDateOrder::MonthFirst;
        if (dateSeparator == u'/') {
            if (numbers[0].value > 12)
                monthFirst = false;
            else if (numbers[1].value > 12)
                monthFirst = true;
        }
        month = monthFirst ? numbers[0].value : numbers[1].value;
        day = monthFirst ? numbers[1].value : numbers[0].value;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1970)
        return std::nullopt;

    QTime time(0, 0, 0);
    if (numbers.size() > 3) {
        int hour = numbers[3].value;
        const int minute = numbers[4].value;
        const int second = numbers.size() == 6 ? numbers[5].value : 0;
        letters.remove(u'.');
        const bool pm = letters.contains(QLatin1String("PM"));
        const bool am = letters.contains(QLatin1String("AM"));
        if (pm || am) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (pm ? 12 : 0);
        }
        time = QTime(hour, minute, second);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

} // namespace zelmora::agentd
