// An AVI multiplexer of our own, for platforms whose multiplexer cannot take sound. Input pins
// are made as they are needed (one free pin is always there: "Input 01", "Input 02", ...) and
// take video (VIDEOINFOHEADER) or PCM sound (WAVEFORMATEX); the one output pin ("AVI Out",
// MEDIATYPE_Stream / MEDIASUBTYPE_Avi) writes through the IStream of the downstream input pin,
// as a file writer for the platform's multiplexer offers it.
//
// Every sample received is written as it arrives ("00dc" for video, "01wb" for sound, numbered
// by the connected pins in pin order). The file is OpenDML AVI: a first RIFF 'AVI ' with the
// headers, an AVI 1.0 index (idx1) and one standard index per stream, then RIFF 'AVIX' parts
// each under 1 GB, so recordings may grow past 2 and 4 GB; readers of plain AVI still read the
// first part. Headers and indexes are written when the recording starts and brought up to date
// at least once a second (avi/avi_writer.cpp), so the file plays whenever the writing ends. A
// failed write ends the writing at once (the graph hears EC_ERRORABORT once); the file keeps
// what its last update described.
//
// IConfigAviMux: with a sound stream as master, the video's rate is the frames over the time
// the sound lasts, so both end together; otherwise (and with none, -1) every stream keeps the
// rate its type states. The compatibility index is idx1 (on unless switched off).
// IConfigInterleaving keeps what it is given: samples are always written in the order they arrive.
#pragma once

#include <dshow.h>

#include "media/com_ptr.h"

// {0D8C44E1-5B4F-4E5B-9C55-3E2AF6A0B1C7}: the class the multiplexer reports through IPersist.
extern const CLSID CLSID_OrvantaAviMux;

// Creates a multiplexer (not in any graph, one free input pin).
HRESULT CreateAviMux(ComPtr<IBaseFilter>& out);
