// Reading the frames of the simulated webcams in the tests: small reference decoders of their
// formats (BT.601 limited range for YUV, libjpeg for MJPG) into 24-bit bottom-up pictures, and
// the comparison with the camera's test picture of the frame the stamp names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class WebcamFormat { Rgb24, Yuy2, Nv12, Mjpg };

struct DecodedFrame {
    bool Ok = false;       // the frame decoded to a picture of the expected size
    int Warnings = 0;      // libjpeg's warnings (corrupt data), MJPG only
    std::string Error;     // why it did not decode
    std::vector<uint8_t> Bgr;  // bottom-up, rows padded to 4 bytes
};

DecodedFrame DecodeWebcamFrame(WebcamFormat format, const uint8_t* frame, size_t length, int width, int height);
// Whether a JPEG carries a DHT segment in front of its scan.
bool JpegHasHuffmanTables(const uint8_t* jpeg, size_t length);
// The frame number of the stamp in the picture's bottom row, read by brightness alone.
bool ReadStampByLuma(const std::vector<uint8_t>& bgr, uint32_t* number);
// Root mean square difference against the camera's test picture of that frame.
double RmseAgainstTestPicture(const std::vector<uint8_t>& bgr, int width, int height, uint32_t number);
