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

// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E06}
static const GUID CLSID_SimCamCrossbar =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x06}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E07}
static const GUID CLSID_SimCamTvTuner =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x07}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E08}
static const GUID CLSID_SimCamCrossbarPage =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x08}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E09}
static const GUID CLSID_SimCamTunerPage =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x09}};

// The MPEG-2 program stream subtype ({E06D8022-DB46-11CF-B4D1-00805F6CBBEA}).
static const GUID kSubtypeMpeg2Program =
    {0xe06d8022, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
// Raw VBI samples ({CA20D9A0-3E3E-11D1-9BF9-00C04FBBDEBF}).
static const GUID kSubtypeVbiRaw8 =
    {0xca20d9a0, 0x3e3e, 0x11d1, {0x9b, 0xf9, 0x00, 0xc0, 0x4f, 0xbb, 0xde, 0xbf}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E0A}
static const GUID CLSID_SimCamEncoder =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x0a}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E0B}
static const GUID CLSID_SimCamMultiplexer =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x0b}};
// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E0C}
static const GUID CLSID_SimCamCompressor =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x0c}};
