#pragma once
// The pin file of the data folder (tlspins.txt, see TlsPins for its lines).
// Read through the safe file layer like every file there, and changed under
// the folder's lock, so two consoles pinning at once lose nothing.

#include "agent/TlsPins.h"

#include <QString>

namespace zelmora::tls {

// DataDir + "/tlspins.txt".
QString pinFilePath();

// The pins of path; none when there is no file. Throws IoError when the file
// cannot be read or is refused (a link, a FIFO, too large), and when any of
// its lines is damaged: the console then reaches no computer until it is
// mended, rather than reaching a pinned one in plain text.
PinBook loadPins(const QString& path);

// Pins host:port to sha256Hex (replacing an earlier pin), or removes its pin;
// removePin is true when there was one. Throw IoError as loadPins does, and
// when the file cannot be written; the file is then left as it was.
void setPin(const QString& path, const QString& host, int port, const QByteArray& sha256Hex);
bool removePin(const QString& path, const QString& host, int port);

} // namespace zelmora::tls
