#pragma once
// Work on many independent items (a file's records, say) shared out over the
// machine's cores for the few heavy loops where one core keeps the user
// waiting. Items are cut into contiguous ranges; each range is worked on by
// one thread, so a range may write its own part of a shared buffer freely.

#include <QtGlobal>

#include <functional>

namespace zelmora {

// Calls work(begin, end) for ranges of minPerRange items (the last may be
// shorter) that together cover [0, count) once, on up to maxParallelRanges()
// threads, the calling thread among them; each thread takes the next range
// not yet taken until none is left. Returns when every range is done; after
// a range throws, no new range is started and the first exception is thrown
// here once all threads have ended. Fewer than two ranges' worth runs on the
// calling thread alone, as one range.
void forEachRange(qsizetype count, qsizetype minPerRange, const std::function<void(qsizetype, qsizetype)>& work);

// True in a child made by fork() of this process: the threads of the
// parent are not there, and none is started (forEachRange works on the
// calling thread alone, large things are let go of at once).
bool inForkedChild();

// The most threads forEachRange uses: the processors this process may run
// on, at most 8.
int maxParallelRanges();

} // namespace zelmora
