// The IUnknown of a simulated-device object that offers a single interface, with a place in
// the module's object count.
#pragma once

#include <atomic>

#include "media/com_object.h"

// Object count of the module, for DllCanUnloadNow.
extern std::atomic<long> g_objectCount;

template <typename Iface>
class CountedObject : public SingleInterfaceObject<Iface> {
public:
    CountedObject() { ++g_objectCount; }
    ~CountedObject() override { --g_objectCount; }
};
