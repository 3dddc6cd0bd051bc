// The raw still file that the camera driver writes on request: "\Temp\qvimg.raw"
// under the Windows folder. Bytes 0-15 a tag and the frame number, 16-19 width,
// 20-23 height (signed 32-bit little-endian), then bottom-up BGR rows padded to 4 bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

std::wstring RawStillPath();
HRESULT WriteRawStillFile(int width, int height, uint32_t frameNumber, int brightness);
