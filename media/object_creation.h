// Creation of platform objects by class: every platform object of the program is made here.
#pragma once

#include "media/com_ptr.h"

// Classes the platform libraries define but the headers do not declare.
EXTERN_C const CLSID CLSID_SampleGrabber;
EXTERN_C const CLSID CLSID_NullRenderer;

// Creates an in-process object of the class (server or handler) and asks it for the interface.
HRESULT CreateObject(REFCLSID clsid, REFIID iid, void** object);

template <typename T>
HRESULT CreateObject(REFCLSID clsid, ComPtr<T>& out) {
    return CreateObject(clsid, __uuidof(T), out.PutVoid());
}

// How many objects of the class this process has created through CreateObject.
unsigned CountCreatedObjects(REFCLSID clsid);
