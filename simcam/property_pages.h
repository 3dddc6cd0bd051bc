// Property pages of the simulated devices: a picture page (brightness of the test
// picture) for the camera, a format page for the capture pin's stream configuration,
// a crossbar page (the routed video input) and a TV tuner page (the channel).
#pragma once

#include <objbase.h>
#include <ocidl.h>

// {3C1A7E10-6F2B-4C55-9E0A-5D1B0C3A7E05}
static const GUID IID_CameraPictureControl =
    {0x3c1a7e10, 0x6f2b, 0x4c55, {0x9e, 0x0a, 0x5d, 0x1b, 0x0c, 0x3a, 0x7e, 0x05}};

// What the picture page changes on the camera filter.
struct CameraPictureControl : public IUnknown {
    virtual int Brightness() const = 0;
    virtual void SetBrightness(int value) = 0;
};

// Fills a page list of one page for ISpecifyPropertyPages::GetPages.
HRESULT ListPropertyPages(const CLSID& page, CAUUID* pages);
HRESULT CreatePicturePage(REFIID riid, void** out);
HRESULT CreateFormatPage(REFIID riid, void** out);
HRESULT CreateCrossbarPage(REFIID riid, void** out);
HRESULT CreateTunerPage(REFIID riid, void** out);
