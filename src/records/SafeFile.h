#pragma once
// Whole-file replacement that a crash cannot tear: the new content is written
// to a fresh file beside the target, flushed to disk, renamed over the target,
// and the folder is flushed so the rename itself survives a power cut. A reader
// (or a crash at any moment) sees the old content or the new, never a mix.
//
// Every failure throws zelmora::IoError with the system's text for it (for
// instance "No such file or directory" or "File too large") and leaves the
// target exactly as it was; the file beside it is removed again.

#include <QByteArray>
#include <QString>

namespace zelmora {

class SafeFile {
public:
    enum class Mode {
        // The target must already exist (the computer list: the console never
        // creates it). A missing target fails with "No such file or directory".
        ReplaceExisting,
        // The target is created when missing (selection and macro files).
        CreateOrReplace,
    };

    // Replaces the whole content of path with content. An existing target keeps
    // its permission bits (and, when we may, its owner); a new one gets 0666
    // less the umask, as an ordinary open would give it. An existing target
    // that we may not open for writing (read-only to us) fails with the
    // system's text, as an in-place write would, and stays as it is.
    static void write(const QString& path, const QByteArray& content, Mode mode = Mode::CreateOrReplace);

    // The whole content of path. Throws IoError with the system's text.
    static QByteArray readAll(const QString& path);
};

} // namespace zelmora
