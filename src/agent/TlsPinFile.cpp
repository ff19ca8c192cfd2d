#include "agent/TlsPinFile.h"

#include "base/Errors.h"
#include "base/ProgramState.h"
#include "records/SafeFile.h"

namespace zelmora::tls {
namespace {

// A pin line is under 100 bytes: a million of them is far beyond any site.
constexpr qint64 kMaxPinFileBytes = 64 * 1024 * 1024;

PinBook parseOrThrow(const QByteArray& text, const QString& path)
{
    ParsedPins parsed = parsePins(text);
    if (!parsed.errors.isEmpty())
        throw IoError(QStringLiteral("The pin file is damaged (%1, %2).").arg(path, parsed.errors.first()));
    return std::move(parsed.book);
}

} // namespace

QString pinFilePath() { return DataDir() + QStringLiteral("/tlspins.txt"); }

PinBook loadPins(const QString& path)
{
    if (!SafeFile::exists(path))
        return {};
    return parseOrThrow(SafeFile::readAll(path, kMaxPinFileBytes), path);
}

void setPin(const QString& path, const QString& host, int port, const QByteArray& sha256Hex)
{
    if (!isFingerprint(sha256Hex))
        throw IoError(QStringLiteral("Not a key fingerprint: ") + QString::fromLatin1(sha256Hex));
    SafeFile::update(path, kMaxPinFileBytes, SafeFile::Mode::CreateOrReplace,
                     [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
                         PinBook book = current ? parseOrThrow(*current, path) : PinBook{};
                         book.set(host, port, sha256Hex);
                         return formatPins(book);
                     });
}

bool removePin(const QString& path, const QString& host, int port)
{
    if (!SafeFile::exists(path))
        return false;
    bool removed = false;
    SafeFile::update(path, kMaxPinFileBytes, SafeFile::Mode::CreateOrReplace,
                     [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
                         if (!current)
                             return std::nullopt;
                         PinBook book = parseOrThrow(*current, path);
                         removed = book.remove(host, port);
                         if (!removed)
                             return std::nullopt;
                         return formatPins(book);
                     });
    return removed;
}

} // namespace zelmora::tls
