// Class and interface identifiers of the simulated devices.
#pragma once

#include <objbase.h>

// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E01}
static const GUID CLSID_SimCamCamera =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x01}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E02}
static const GUID CLSID_SimCamMicrophone =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x02}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E03}
static const GUID CLSID_SimCamCameraPage =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x03}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E04}
static const GUID CLSID_SimCamFormatPage =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x04}};

// The camera driver's private control interface.
static const GUID IID_CameraDriverControl =
    {0x69b8f950, 0x5ac2, 0x11d8, {0xad, 0xaf, 0x00, 0x06, 0x5b, 0x37, 0xcf, 0x9a}};

// Its entries after IUnknown; only the fifth (eighth in the table) is known to the program.
struct ICameraDriverControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Entry1(ULONG a, ULONG b, ULONG c, ULONG d, ULONG e) = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry2(ULONG a, ULONG b, ULONG c, ULONG d, ULONG e) = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry3(ULONG a, ULONG b, ULONG c, ULONG d, ULONG e) = 0;
    virtual HRESULT STDMETHODCALLTYPE Entry4(ULONG a, ULONG b, ULONG c, ULONG d, ULONG e) = 0;
    virtual HRESULT STDMETHODCALLTYPE Command(ULONG op, ULONG a, ULONG b, ULONG c, ULONG d) = 0;
};

// The kernel-streaming object of a device filter (IKsObject): only its handle is used.
static const GUID IID_KsObject = {0x423c13a2, 0x2070, 0x11d0, {0x9e, 0xf7, 0x00, 0xaa, 0x00, 0xa2, 0x16, 0xa1}};
struct IKsObjectHandle : public IUnknown {
    virtual HANDLE STDMETHODCALLTYPE KsGetObjectHandle() = 0;
};
