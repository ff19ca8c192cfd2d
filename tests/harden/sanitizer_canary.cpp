// A program with one deliberate fault of each kind the sanitizer builds look
// for. The tests around it pass only when the fault makes the program fail
// with a sanitizer report: proof that a finding anywhere fails the run, with
// the options CI sets, rather than scrolling past in a log.

#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <thread>

namespace {

int heapOverflow()
{
    char* block = new char[8];
    volatile int at = 8;
    const int value = block[at]; // one past the end
    delete[] block;
    return value;
}

// The pointer is dropped; only the leak check at exit can see it.
int leak()
{
    static char* volatile block = nullptr;
    block = new char[64];
    block[0] = 1;
    block = nullptr;
    return 0;
}

// As the console runs: non-dumpable. The leak check must still work there.
int leakWhileUndumpable()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return leak();
}

int signedOverflow()
{
    volatile int big = 0x7fffffff;
    return big + 1;
}

int dataRace()
{
    int counter = 0; // deliberately unguarded
    std::thread other([&counter] {
        for (int i = 0; i < 100000; ++i)
            ++counter;
    });
    for (int i = 0; i < 100000; ++i)
        ++counter;
    other.join();
    return counter;
}

} // namespace

int main(int argc, char** argv)
{
    const char* what = argc > 1 ? argv[1] : "";
    int result = 0;
    if (std::strcmp(what, "heap") == 0)
        result = heapOverflow();
    else if (std::strcmp(what, "ub") == 0)
        result = signedOverflow();
    else if (std::strcmp(what, "leak") == 0)
        result = leak();
    else if (std::strcmp(what, "leak-undumpable") == 0)
        result = leakWhileUndumpable();
    else if (std::strcmp(what, "race") == 0)
        result = dataRace();
    else
        return 2;
    std::printf("no sanitizer stopped the program (%d)\n", result);
    return 0;
}
