// The C++ allocations of one thread made to fail, as when memory runs out: the test
// program replaces the global operator new, so the source's code linked into it runs
// unchanged and only sees std::bad_alloc where memory would be had.
#pragma once

#include <windows.h>

// While it lives, every operator new on the thread that made it throws std::bad_alloc.
class ScopedFailingAllocations {
public:
    ScopedFailingAllocations();
    ~ScopedFailingAllocations();
    ScopedFailingAllocations(const ScopedFailingAllocations&) = delete;
    ScopedFailingAllocations& operator=(const ScopedFailingAllocations&) = delete;
    // How many allocations were refused so far.
    static long Refused();
};
