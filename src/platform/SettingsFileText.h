#pragma once
// The settings file edited as text: one value's line is written, every other
// byte of the file stays as it was. The file format's own writer rewrites the
// whole file and puts some hand-written values back in a form that no longer
// reads the same ("@x" becomes "@@x", quoted escapes are re-encoded), which a
// strict reader then refuses at the next start.

#include <QByteArray>
#include <QString>

namespace zelmora {

// The text after '=' for a value: a plain text where the file format reads it
// back unchanged, otherwise one double-quoted text with \" and \\ escapes.
QByteArray settingsValueText(const QString& value);
QByteArray settingsValueText(qint64 value);

// The file content with `name` in the general section set to `valueText`:
// the last line that sets it there is replaced (written as "name=value" with
// the file's line end); with none, a line is added after the last non-blank
// line of the general section, which is created at the top when there is none.
QByteArray settingsWithValue(const QByteArray& content, const QString& name, const QByteArray& valueText);

} // namespace zelmora
