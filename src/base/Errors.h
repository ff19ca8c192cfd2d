#pragma once
// Typed errors of the console. An expected, user-facing failure is shown by the
// handler that meets it with a message box; everything else is thrown as one of
// these and ends up in the general error report (widgets/ErrorReport.h).

#include <QString>
#include <stdexcept>

namespace zelmora {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// A settings value is absent or of the wrong kind; the text names the value.
class SettingsError : public Error {
public:
    using Error::Error;
};

// File input/output failed; the text is the system's text for the failure.
class IoError : public Error {
public:
    explicit IoError(const QString& text, int code = 0) : Error(text), m_code(code) {}
    // The system's error number where the failure came with one (0 otherwise),
    // so the report can say what the user may do about it.
    int code() const noexcept { return m_code; }

private:
    int m_code = 0;
};

// The agent connection failed (timeout, reset, over-long line, not connected).
class TransportError : public Error {
public:
    using Error::Error;
};

// A text could not be converted (for instance a port that is not a number).
class ConvertError : public Error {
public:
    using Error::Error;
};

} // namespace zelmora
