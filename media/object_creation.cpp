/*
 * Creates COM objects in process and counts the successful creations per class in a fixed table
 * that all threads share under g_createdLock.
 */
#include "media/object_creation.h"

#include <mutex>

namespace {

// A small record of the classes created, so that a caller can see what a step made.
struct CreatedClass {
    CLSID clsid;
    unsigned count;
};
constexpr int kMaxRecordedClasses = 64;
CreatedClass g_created[kMaxRecordedClasses];
// Entries 0 to g_createdUsed - 1 are valid, and a class appears among them once.
int g_createdUsed = 0;
std::mutex g_createdLock;

void RecordCreation(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(g_createdLock);
    for (int i = 0; i < g_createdUsed; ++i) {
        if (IsEqualCLSID(g_created[i].clsid, clsid)) { ++g_created[i].count; return; }
    }
    // Once 64 classes are recorded a further one is left out, so CountCreatedObjects answers 0 for
    // it, while those already listed go on counting.
    if (g_createdUsed < kMaxRecordedClasses) g_created[g_createdUsed++] = {clsid, 1};
}

}  // namespace

HRESULT CreateObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, object);
    if (SUCCEEDED(hr) && *object) RecordCreation(clsid);
    return hr;
}

unsigned CountCreatedObjects(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(g_createdLock);
    for (int i = 0; i < g_createdUsed; ++i) {
        if (IsEqualCLSID(g_created[i].clsid, clsid)) return g_created[i].count;
    }
    return 0;
}
