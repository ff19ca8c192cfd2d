#include "platform/SettingsFileText.h"

#include <QList>

#include <optional>

namespace zelmora {
namespace {

struct Line {
    qsizetype start = 0; // first byte of the line
    qsizetype end = 0;   // the byte after its text, before the line end
    qsizetype next = 0;  // the first byte of the next line
};

QList<Line> splitLines(const QByteArray& content)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < content.size()) {
        Line line;
        line.start = pos;
        const qsizetype nl = content.indexOf('\n', pos);
        line.next = nl < 0 ? content.size() : nl + 1;
        line.end = nl < 0 ? content.size() : nl;
        if (line.end > line.start && content.at(line.end - 1) == '\r')
            --line.end;
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

bool isSectionHeader(const QByteArray& trimmed) { return trimmed.startsWith('['); }

bool isGeneralHeader(const QByteArray& trimmed)
{
    const qsizetype close = trimmed.indexOf(']');
    return close > 0 && trimmed.mid(1, close - 1).trimmed().toLower() == "general";
}

// The key a line sets, or nothing for a comment, a header or a blank line.
std::optional<QByteArray> keyOf(const QByteArray& trimmed)
{
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') || isSectionHeader(trimmed))
        return std::nullopt;
    const qsizetype eq = trimmed.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return trimmed.left(eq).trimmed();
}

bool plainReadsTheSame(const QString& value)
{
    if (value.isEmpty())
        return true;
    if (value.startsWith(QLatin1Char('@')) || value.front().isSpace() || value.back().isSpace())
        return false;
    for (QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
            c == QLatin1Char('#') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace

QByteArray settingsValueText(const QString& value)
{
    if (plainReadsTheSame(value))
        return value.toUtf8();
    QByteArray quoted = "\"";
    for (const char c : value.toUtf8()) {
        if (c == '"' || c == '\\')
            quoted.append('\\');
        quoted.append(c);
    }
    quoted.append('"');
    return quoted;
}

QByteArray settingsValueText(qint64 value) { return QByteArray::number(value); }

QByteArray settingsWithValue(const QByteArray& content, const QString& name, const QByteArray& valueText)
{
    const QByteArray key = name.toUtf8();
    const QList<Line> lines = splitLines(content);
    // The file's own line end for what is written.
    const QByteArray eol = content.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray newLine = key + '=' + valueText;

    bool general = true; // lines before any header belong to the general section
    bool sawGeneralHeader = false;
    bool generalHasLines = false;
    int lastSetting = -1; // the last line that sets the key in the general section
    int lastGeneral = -1; // the last non-blank line of the general section
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = content.mid(lines[i].start, lines[i].end - lines[i].start).trimmed();
        if (isSectionHeader(trimmed)) {
            general = isGeneralHeader(trimmed);
            if (general) {
                sawGeneralHeader = true;
                lastGeneral = i;
            }
            continue;
        }
        if (!general || trimmed.isEmpty())
            continue;
        lastGeneral = i;
        generalHasLines = true;
        if (keyOf(trimmed) == key)
            lastSetting = i;
    }

    QByteArray out;
    if (lastSetting >= 0) {
        const Line& line = lines[lastSetting];
        out = content.left(line.start) + newLine + content.mid(line.end);
        return out;
    }
    if (lastGeneral >= 0 && (sawGeneralHeader || generalHasLines)) {
        const Line& line = lines[lastGeneral];
        // A last line without a line end gets one before the new line.
        const bool ended = line.next > line.end;
        out = content.left(line.next);
        if (!ended)
            out += eol;
        out += newLine + eol + content.mid(line.next);
        return out;
    }
    return "[General]" + eol + newLine + eol + content;
}

} // namespace zelmora
