// A file writer filter of our own for the platform's AVI multiplexer, used where the platform's
// writer cannot take the multiplexer's output. Its input pin takes samples (IMemInputPin, each
// stream sample's start time is its byte offset) and direct writes (IStream: Write, Seek, Read,
// SetSize, Stat). SetFileName refuses a name under which no file can be made, because the
// platform's graph may report a start as a success although a writer could not pause (a failed
// pause is also reported to the graph as EC_ERRORABORT). The file is opened when the filter
// pauses and let go when it stops, so that the user may open, move or delete it as soon as the
// graph has stopped. The multiplexer writes its headers and index through IStream in its own
// Stop, which comes after ours: while it still runs, each of its calls opens the file again for
// that call only, until the filter pauses again, changes file, is disconnected, leaves its graph
// or goes away. A file that was written ends where the written data ends.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

// {351A28D7-C79D-4B74-BE76-444B2E7A9972}: the class the writer reports through IPersist.
extern const CLSID CLSID_OrvantaFileWriter;

// Creates a writer (not in any graph, no file name yet).
HRESULT CreateFileWriter(ComPtr<IBaseFilter>& out);
