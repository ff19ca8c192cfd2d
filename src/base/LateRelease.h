#pragma once
// Letting go of large things on a thread of its own: freeing the 111 MB
// buffer of a list of 100,000 computers, or closing the last descriptor of
// a file just renamed over (which frees its cached pages), takes tens of
// milliseconds that the window which made the change would otherwise wait.
// What is handed over is gone for the caller at once; it is let go of in
// the order handed over, and all of it by the end of the program.

#include <QByteArray>

namespace zelmora {

// The buffer's bytes are freed later (the caller's copy is left empty).
void releaseLater(QByteArray&& bytes);

// fd is closed later; the caller must not use or close it any more.
void closeLater(int fd);

// Waits until everything handed over so far has been let go of.
void waitForLateReleases();

} // namespace zelmora
