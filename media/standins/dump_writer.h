// A stream writer of our own: stores every byte that reaches its one input pin, in arrival
// order and unchanged, in the file named through IFileSinkFilter. Used where the platform has
// no such writer. The file is opened (and cut to what is written) when the filter leaves the
// stopped state and closed when it stops again.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

// {8C3E6D42-5B1F-4E0A-9A7D-2F6B1C8E4D13}: the class the writer reports through IPersist.
extern const CLSID CLSID_OrvantaStreamWriter;

HRESULT CreateStreamWriter(ComPtr<IFileSinkFilter>& out);
