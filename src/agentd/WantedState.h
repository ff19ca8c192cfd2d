#pragma once
// Which device classes the administrator wants blocked, kept in a file so the
// agent applies them again after a restart or a crash. Written whole through
// the crash-safe writer: a reader finds the old content or the new.
//
// The file holds one "key=blocked" or "key=enabled" line per class; a class
// missing from it, or a file that is not there, is wanted enabled.

#include <QByteArray>
#include <QString>

#include <array>

namespace zelmora::agentd {

struct WantedState {
    std::array<bool, 4> blocked{}; // indexed like kDeviceClasses

    QByteArray toText() const;
    static WantedState fromText(const QByteArray& text);

    // Throws IoError when an existing file cannot be read.
    static WantedState load(const QString& path);
    // Throws IoError when the file cannot be written.
    void save(const QString& path) const;
};

} // namespace zelmora::agentd
