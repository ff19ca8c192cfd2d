#pragma once
// Reads the time a console sends after "4#". The console renders its UTC
// time in its user's regional format (short date, a blank, long time; the
// date alone at midnight), so the agent cannot know the format in advance:
// it takes the numbers in order and decides the date order from them.
//
//   - a first number of four digits: year, month, day (2009-06-19, 2009/06/19)
//   - otherwise the year last; with '/' between the numbers month first
//     (6/19/09) unless that cannot be a date (19/06/2009) or the agent was
//     told day first; with any other separator day first (19.06.2009)
//   - a two-digit year is 20yy
//   - then hour, minute, second; "AM"/"PM" (any case, dots allowed) moves
//     the hour into the 24-hour day
//
// Returns nothing for a text that holds no valid date and time.

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelmora::agentd {

enum class SlashDateOrder { MonthFirst, DayFirst };

std::optional<QDateTime> parseClockText(const QString& text, SlashDateOrder slashOrder = SlashDateOrder::MonthFirst);

} // namespace zelmora::agentd
