/*
 * Replaces the program's global operator new and delete with malloc and free, and refuses memory
 * to one chosen thread. A scope object stores its thread's id in an atomic, which Allocate checks
 * on each request; the destructor resets it to 0, meaning no thread. Refusals are counted in a
 * running total that is not reset.
 */
#include "tests/twain/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<DWORD> g_failingThread{0};
std::atomic<long> g_refused{0};

void* Allocate(size_t bytes) {
    if (g_failingThread.load() != 0 && g_failingThread.load() == GetCurrentThreadId()) {
        ++g_refused;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

ScopedFailingAllocations::ScopedFailingAllocations() { g_failingThread = GetCurrentThreadId(); }
ScopedFailingAllocations::~ScopedFailingAllocations() { g_failingThread = 0; }
long ScopedFailingAllocations::Refused() { return g_refused.load(); }

void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
