// Pictures the programs wrote or handed over, compared with the simulated camera's test
// picture of the same frame: the frame number is read from the stamp by brightness alone
// (a stamp that went through 4:2:x chroma or JPEG keeps its bits, not its marker colours).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Bgr;  // top row first, 3 bytes a pixel (blue, green, red), no padding
};

// A 24-bit BMP file (bottom-up or top-down) or a JPEG file; false when it is not a whole picture.
bool ReadBmpPicture(const std::string& path, TestPicture* out);
bool ReadJpegPicture(const std::string& path, TestPicture* out);
// A 24-bit DIB's pixels: rows padded to 4 bytes, bottom-up when bottomUp.
bool PictureFromDibPixels(const uint8_t* pixels, size_t bytes, int width, int height, bool bottomUp,
                          TestPicture* out);

// The test picture the simulated camera draws for this frame at this size.
TestPicture ExpectedTestPicture(int width, int height, uint32_t frameNumber);
// The frame number of the stamp at the picture's bottom-left, read by brightness; false without one.
bool ReadStampByBrightness(const TestPicture& picture, uint32_t* frameNumber);
// Root mean square difference over every channel of every pixel (0..255); a negative value
// when the sizes differ.
double PictureRmse(const TestPicture& a, const TestPicture& b);
// The picture upside down, and with blue and red swapped: what a wrong conversion gives.
TestPicture Flipped(const TestPicture& picture);
TestPicture ChannelsSwapped(const TestPicture& picture);

// RMSE of a picture against the test picture of the frame its stamp names; a negative value
// when it carries no readable stamp. Up to kSameTestPictureRmse counts as the same picture
// (chroma subsampling and JPEG losses: about 11 for a 320x240 frame through two JPEGs); a flipped
// picture gives 26 or more, a channel-swapped one about 120.
double RmseAgainstTestPicture(const TestPicture& picture, uint32_t* frameNumber = nullptr);
constexpr double kSameTestPictureRmse = 15.0;
