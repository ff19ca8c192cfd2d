#pragma once
// Caption tables: plain data, English and Russian side by side, one table per
// window. Each window registers its table under its own object name when it is
// created, so one test can walk every window that exists and compare each
// captioned control with the table of the current language.
//
// One table type for every window: a list of CaptionEntry. Every window
// registers its table in its constructor and its EnglishLang_/RussianLang_
// operations apply it (widgets/CaptionApply.h); a text that is the same in
// both languages is listed all the same, so the table says all a window shows.
//
// A table entry names a control by its object name. Two forms reach texts
// that are not a control's own: "<list>#<n>" is column n of a list's header,
// and the window's own object name is its title.

#include <QList>
#include <QString>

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

} // namespace zelmora
