#pragma once
// Caption tables: plain data, English and Russian side by side, one table per
// window. Each window registers its table under its own object name when it is
// created, so one test can walk every window that exists and compare each
// captioned control with the table of the current language.
//
// A table entry names a control by its object name. Two forms reach texts
// that are not a control's own: "<list>#<n>" is column n of a list's header,
// and the window's own object name is its title.

#include <QList>
#include <QString>

#include <span>

namespace zelmora {

struct CaptionEntry {
    QString control;
    QString english;
    QString russian;
    const QString& text(bool russian) const { return russian ? this->russian : english; }
};

struct CaptionTable {
    QString window; // the window's object name
    QList<CaptionEntry> entries;
};

// Adds or replaces the table of one window.
void registerCaptions(const QString& windowObjectName, QList<CaptionEntry> entries);
// Every table registered so far, in registration order.
QList<CaptionTable> registeredCaptions();
// The table of one window (empty when none is registered).
CaptionTable captionsOf(const QString& windowObjectName);

// Registers any table of {control, english, russian} C strings (UTF-8).
template <class Pair>
void registerCaptionTable(const QString& windowObjectName, std::span<const Pair> table)
{
    QList<CaptionEntry> entries;
    entries.reserve(static_cast<qsizetype>(table.size()));
    for (const Pair& p : table)
        entries.append({QString::fromUtf8(p.control), QString::fromUtf8(p.english), QString::fromUtf8(p.russian)});
    registerCaptions(windowObjectName, std::move(entries));
}

} // namespace zelmora
