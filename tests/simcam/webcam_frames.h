// Reading the frames of the simulated webcams in the tests: small reference decoders of their
// formats (BT.601 limited range for YUV, libjpeg for MJPG) into pictures to compare with the
// camera's test picture (tests/support/picture_compare.h).
#pragma once

#include "tests/support/picture_compare.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WebcamFormat { Rgb24, Yuy2, Nv12, Mjpg };

struct DecodedFrame {
    bool Ok = false;       // the frame decoded to a picture of the expected size
    int Warnings = 0;      // libjpeg's warnings (corrupt data), MJPG only
    std::string Error;     // why it did not decode
    TestPicture Picture;
};

DecodedFrame DecodeWebcamFrame(WebcamFormat format, const uint8_t* frame, size_t length, int width, int height);
// Whether a JPEG carries a DHT segment in front of its scan.
bool JpegHasHuffmanTables(const uint8_t* jpeg, size_t length);
